/** Stands in for a screen that is not built yet: its title, its route and the outline of its content. */
export function PlaceholderScreen({ title, route }: { title: string; route: string }) {
  return (
    <section className="placeholder-screen" style={{ display: "grid", gap: 16 }}>
      <h1>{title}</h1>
      <p className="placeholder-route" style={{ margin: 0, color: "#5c6273", fontSize: 12 }}>
        {route}
      </p>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(240px, 1fr))", gap: 16 }}>
        {[0, 1, 2].map((card) => (
          <div key={card} className="skeleton" style={{ height: 140, borderRadius: 10 }} />
        ))}
      </div>
    </section>
  );
}
