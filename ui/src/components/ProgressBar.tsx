/** A bar filled to `percent` (0–100), named `label` for assistive technology; the classes give it its look. */
export function ProgressBar({
  className,
  fillClassName,
  label,
  percent,
}: {
  className: string;
  fillClassName: string;
  label: string;
  percent: number;
}) {
  return (
    <div
      className={className}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <div className={fillClassName} style={{ width: `${percent}%` }} />
    </div>
  );
}
