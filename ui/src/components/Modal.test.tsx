import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useId, useState, type ComponentProps, type ReactNode } from "react";
import "@/i18n";
import { Modal, ModalCloseButton } from "./Modal";

type DialogProps = { title: string; children?: ReactNode } & Pick<
  ComponentProps<typeof Modal>,
  "onDismiss" | "onSubmit"
>;

/** A Modal with the test's own classes, named by a heading that reads `title`. */
function Dialog({ title, children, ...behaviour }: DialogProps) {
  const titleId = useId();
  return (
    <Modal backdropClassName="test-backdrop" className="test-card" labelledBy={titleId} {...behaviour}>
      <h2 id={titleId}>{title}</h2>
      {children}
    </Modal>
  );
}

/** An opener button, a field outside the dialog, and the dialog with `content` once opened. */
function Opener({ content, dismissible = true }: { content: ReactNode; dismissible?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <input aria-label="Outside" />
      {open && (
        <Dialog title="Settings" onDismiss={dismissible ? () => setOpen(false) : undefined}>
          {content}
          <button type="button" onClick={() => setOpen(false)}>
            Done
          </button>
        </Dialog>
      )}
    </>
  );
}

const STOPS = (
  <>
    <button type="button" disabled>
      Disabled
    </button>
    <button type="button">First</button>
    <span tabIndex={-1}>Not a stop</span>
    <input aria-label="Middle" />
  </>
);

async function openDialog(content: ReactNode = STOPS, dismissible = true) {
  const user = userEvent.setup();
  render(<Opener content={content} dismissible={dismissible} />);
  const opener = screen.getByRole("button", { name: "Open" });
  await user.click(opener);
  const dialog = screen.getByRole("dialog", { name: "Settings" });
  return { user, opener, dialog, backdrop: dialog.parentElement! };
}

describe("modal", () => {
  it("is a modal dialog named by its title, on its own backdrop", async () => {
    const { dialog, backdrop } = await openDialog();
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveClass("test-card");
    expect(backdrop).toHaveClass("test-backdrop");
  });

  it.each([
    ["the first tab stop", STOPS, "button", "First"],
    ["a field that focuses itself", <input key="own" aria-label="Own focus" autoFocus />, "textbox", "Own focus"],
    ["the only stop there is", null, "button", "Done"],
  ])("takes the focus when it opens: %s", async (_case, content, role, name) => {
    await openDialog(content);
    expect(screen.getByRole(role, { name })).toHaveFocus();
  });

  it("keeps Tab and Shift+Tab inside, skipping what cannot take the focus", async () => {
    const { user } = await openDialog();
    const first = screen.getByRole("button", { name: "First" });
    const middle = screen.getByRole("textbox", { name: "Middle" });
    const done = screen.getByRole("button", { name: "Done" });
    const forward = [];
    for (let step = 0; step < 4; step += 1) {
      await user.tab();
      forward.push(document.activeElement);
    }
    expect(forward).toEqual([middle, done, first, middle]);
    const backward = [];
    for (let step = 0; step < 4; step += 1) {
      await user.tab({ shift: true });
      backward.push(document.activeElement);
    }
    expect(backward).toEqual([first, done, middle, first]);
  });

  it.each([
    { place: "the card itself", shift: false, lands: "First" },
    { place: "the card itself", shift: true, lands: "Done" },
    { place: "nothing", shift: false, lands: "First" },
    { place: "nothing", shift: true, lands: "Done" },
  ])("brings Tab back in when the focus is on $place (shift: $shift)", async ({ place, shift, lands }) => {
    const { user, dialog } = await openDialog();
    act(() => (place === "nothing" ? (document.activeElement as HTMLElement).blur() : dialog.focus()));
    await user.tab({ shift });
    expect(screen.getByRole("button", { name: lands })).toHaveFocus();
  });

  it("keeps the focus on the card when nothing inside can take it", async () => {
    const user = userEvent.setup();
    render(
      <Dialog title="Working…">
        <p>Please wait.</p>
      </Dialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Working…" });
    expect(dialog).toHaveFocus();
    await user.tab();
    expect(dialog).toHaveFocus();
    await user.tab({ shift: true });
    expect(dialog).toHaveFocus();
  });

  it("leaves Tab alone where the pointer put the focus on something drawn above the backdrop", async () => {
    const { user, opener } = await openDialog();
    act(() => screen.getByRole("textbox", { name: "Outside" }).focus());
    await user.tab({ shift: true });
    expect(opener).toHaveFocus();
  });

  it("closes on Escape and on a press on the backdrop, not on a press inside or a release on the backdrop", async () => {
    const { user, dialog, backdrop } = await openDialog();
    fireEvent.mouseDown(dialog);
    fireEvent.mouseDown(screen.getByRole("button", { name: "First" }));
    // A text selection that starts inside the card and ends over the backdrop.
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    expect(dialog).toBeInTheDocument();
    expect(fireEvent.mouseDown(backdrop)).toBe(false);
    expect(dialog).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Open" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it.each([
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    [
      "the close button",
      (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Done" })),
    ],
    [
      "the backdrop",
      (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("dialog").parentElement!),
    ],
  ])("gives the focus back to the opener when it closes through %s", async (_case, close) => {
    const { user, opener } = await openDialog();
    await user.click(screen.getByRole("textbox", { name: "Middle" }));
    await close(user);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it("does not take the focus from where the player put it when it closes", async () => {
    const { user } = await openDialog();
    const outside = screen.getByRole("textbox", { name: "Outside" });
    act(() => outside.focus());
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(outside).toHaveFocus();
  });

  it("survives its opener going away with it", async () => {
    const user = userEvent.setup();
    function Card() {
      const [open, setOpen] = useState(false);
      return open ? (
        <Dialog title="Gone" onDismiss={() => setOpen(false)} />
      ) : (
        <button type="button" onClick={() => setOpen(true)}>
          Opener that is replaced
        </button>
      );
    }
    render(<Card />);
    await user.click(screen.getByRole("button"));
    await user.keyboard("{Escape}");
    expect(screen.getByRole("button", { name: "Opener that is replaced" })).toBeInTheDocument();
    expect(document.body).toHaveFocus();
  });

  it("stays open without a dismiss handler, and keeps the focus through a press on the backdrop", async () => {
    const { user, dialog, backdrop } = await openDialog(STOPS, false);
    const middle = screen.getByRole("textbox", { name: "Middle" });
    await user.click(middle);
    await user.keyboard("{Escape}");
    await user.click(backdrop);
    expect(dialog).toBeInTheDocument();
    expect(middle).toHaveFocus();
    await user.click(screen.getByRole("button", { name: "Done" }));
    expect(dialog).not.toBeInTheDocument();
  });

  it("ignores Escape and the backdrop while a request runs, and closes on them once it has ended", async () => {
    let finish = () => {};
    function Sending({ onClose }: { onClose: () => void }) {
      const [sending, setSending] = useState(false);
      const send = async () => {
        setSending(true);
        await new Promise<void>((resolve) => (finish = resolve));
        setSending(false);
      };
      return (
        <Dialog title="Report" onDismiss={sending ? undefined : onClose}>
          <button type="button" onClick={() => void send()}>
            Send
          </button>
        </Dialog>
      );
    }
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<Sending onClose={onClose} />);
    await user.click(screen.getByRole("button", { name: "Send" }));
    await user.keyboard("{Escape}{Escape}{Tab}{Escape}");
    await user.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish());
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("lets only the dialog on top answer Escape, Tab and the backdrop, then hands the focus down", async () => {
    function Stacked() {
      const [outer, setOuter] = useState(false);
      const [inner, setInner] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOuter(true)}>
            Open outer
          </button>
          {outer && (
            <Dialog title="Outer" onDismiss={() => setOuter(false)}>
              <button type="button">Outer action</button>
              <button type="button" onClick={() => setInner(true)}>
                Open inner
              </button>
              {inner && (
                <Dialog title="Inner" onDismiss={() => setInner(false)}>
                  <button type="button">Inner action</button>
                </Dialog>
              )}
            </Dialog>
          )}
        </>
      );
    }
    const user = userEvent.setup();
    render(<Stacked />);
    const openOuter = screen.getByRole("button", { name: "Open outer" });
    await user.click(openOuter);
    const openInner = screen.getByRole("button", { name: "Open inner" });
    await user.click(openInner);
    const inner = screen.getByRole("dialog", { name: "Inner" });
    const innerAction = within(inner).getByRole("button", { name: "Inner action" });
    expect(innerAction).toHaveFocus();
    await user.tab();
    await user.tab({ shift: true });
    expect(innerAction).toHaveFocus();

    await user.keyboard("{Escape}");
    expect(inner).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Outer" })).toBeInTheDocument();
    expect(openInner).toHaveFocus();

    await user.click(openInner);
    await user.click(screen.getByRole("dialog", { name: "Inner" }).parentElement!);
    expect(screen.queryByRole("dialog", { name: "Inner" })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Outer" })).toBeInTheDocument();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(openOuter).toHaveFocus();
  });

  it("still works after being opened and closed many times in a row", async () => {
    const { user, opener } = await openDialog();
    for (let round = 0; round < 20; round += 1) {
      await user.keyboard("{Escape}");
      await user.click(opener);
    }
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    await user.tab({ shift: true });
    expect(screen.getByRole("button", { name: "Done" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it("makes the card the form when it submits, leaving the checks to the dialog", async () => {
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    const user = userEvent.setup();
    render(
      <Dialog title="Edit" onSubmit={onSubmit}>
        <input aria-label="Name" required />
        <button type="submit">Save</button>
      </Dialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Edit" });
    expect(dialog.tagName).toBe("FORM");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it("draws the corner close button named for the reader", async () => {
    const onClick = vi.fn();
    render(<ModalCloseButton className="test-close" onClick={onClick} />);
    const button = screen.getByRole("button", { name: "Close" });
    expect(button).toHaveClass("icon-btn", "test-close");
    expect(button).toHaveTextContent("×");
    await userEvent.setup().click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
