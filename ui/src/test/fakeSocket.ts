import { act } from "@testing-library/react";

/** Stands in for the browser's WebSocket (`vi.stubGlobal("WebSocket", FakeSocket)`), so tests play the server. */
export class FakeSocket {
  static instances: FakeSocket[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  closed = false;

  constructor(readonly url: string) {
    FakeSocket.instances.push(this);
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.onclose?.();
  }

  /** The server or the network ended the connection. */
  drop() {
    this.close();
  }

  /** The server sends this: an object goes as JSON, a string as it is. */
  receive(data: unknown) {
    act(() => this.onmessage?.({ data: typeof data === "string" ? data : JSON.stringify(data) }));
  }

  static latest(): FakeSocket {
    return FakeSocket.instances[FakeSocket.instances.length - 1];
  }
}
