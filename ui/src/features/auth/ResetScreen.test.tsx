import { screen, waitFor } from "@testing-library/react";
import { BACKEND_REQUIRED, RequestError, backend } from "@/lib/backend";
import { renderApp } from "@/test/renderApp";

afterEach(() => {
  vi.restoreAllMocks();
});

async function fillAndSubmit(view: ReturnType<typeof renderApp>, password: string, confirm = password) {
  await view.userEvent.type(screen.getByLabelText("New password"), password);
  await view.userEvent.type(screen.getByLabelText("Confirm password"), confirm);
  await view.userEvent.click(screen.getByRole("button", { name: "Update password" }));
}

describe("password reset page", () => {
  it.each(["/reset", "/reset?token=", "/reset?token=%20%20"])("shows %s as an invalid link", async (path) => {
    const view = renderApp({ path });
    expect(await screen.findByRole("alert")).toHaveTextContent("This reset link is missing or invalid.");
    await view.userEvent.click(screen.getByRole("link", { name: "Sign in" }));
    expect(view.currentPath()).toBe("/login");
  });

  it.each([
    ["a short password", "12345", "12345", "Password must be at least 6 characters."],
    ["different passwords", "123456", "654321", "Passwords don't match."],
  ])("refuses %s without sending", async (_case, password, confirm, message) => {
    const reset = vi.spyOn(backend, "resetPassword");
    const view = renderApp({ path: "/reset?token=abc" });
    expect(await screen.findByLabelText("New password")).toHaveFocus();
    await fillAndSubmit(view, password, confirm);
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(reset).not.toHaveBeenCalled();
  });

  it("sets the new password with the trimmed token and offers to sign in", async () => {
    const reset = vi.spyOn(backend, "resetPassword").mockResolvedValue(undefined);
    const view = renderApp({ path: "/reset?token=%20tok_123%20" });
    await screen.findByLabelText("New password");
    await fillAndSubmit(view, "secret1");
    expect(await screen.findByText("Password updated. You can sign in now.")).toBeInTheDocument();
    expect(reset).toHaveBeenCalledWith("tok_123", "secret1");
    expect(screen.getByRole("link", { name: "Sign in" })).toHaveAttribute("href", "/login");
  });

  it.each([
    ["a failed request", new RequestError(400, { error: "bad_request", message: "expired" }), "HTTP 400"],
    ["the mock's refusal", new Error(BACKEND_REQUIRED), "The friend system needs the backend."],
    ["a failure without a message", "nope", "Could not update the password. The link may have expired."],
  ])("shows %s and can be sent again", async (_case, failure, message) => {
    const reset = vi.spyOn(backend, "resetPassword").mockRejectedValueOnce(failure).mockResolvedValue(undefined);
    const view = renderApp({ path: "/reset?token=abc" });
    await screen.findByLabelText("New password");
    await fillAndSubmit(view, "secret1");
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByLabelText("New password")).toHaveValue("secret1");
    await view.userEvent.click(screen.getByRole("button", { name: "Update password" }));
    await waitFor(() => expect(reset).toHaveBeenCalledTimes(2));
    expect(await screen.findByText("Password updated. You can sign in now.")).toBeInTheDocument();
  });
});
