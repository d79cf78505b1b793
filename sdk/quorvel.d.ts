// The Quorvel desk client's script functions, as the page sees them.
//
// Every function is a global of the top-level document of the configured
// page's origin, there from the first inline script on. Every call is
// synchronous: it blocks the page's script (timers, animations and promise
// callbacks included) until the client has done the work, and returns the
// value directly, never a Promise. No function throws.
//
// Texts are read with String(x), cut at the first NUL and passed through the
// desk's code set: characters outside it come back replaced ("?" or a
// look-alike). `undefined` as a result means "nothing": no value, a
// cancelled dialog or a refused write.
//
// Use in a checked JavaScript page: `/// <reference path="quorvel.d.ts" />`,
// or pass this file to `tsc --checkJs` beside the page's scripts.

/** Moves the window with the mouse until the button is released. Call it from a `mousedown` handler; the call returns when the drag ends. A drag also un-maximises the window. */
declare function JsMoveFrm(): undefined;

/** Minimises the window. */
declare function JsMinFrm(): undefined;

/** Maximises the window. There is no restore function; a drag with `JsMoveFrm` un-maximises. */
declare function JsMaxFrm(): undefined;

/** Does nothing: printing is not offered. The arguments are read and ignored. */
declare function JsPrintReport(report: string, copies: number, printer: string): undefined;

/** Always `"kl"`. */
declare function JsGetExeStr(): "kl";

/**
 * A value from the desk's `SetConfig.ini`: `""` when the file, the section or the key is absent (never
 * `undefined`). Sections and keys are matched without regard to case; at most 2047 characters come back.
 */
declare function JsReadIni(section: string, key: string): string;

/**
 * Writes a value to `SetConfig.ini`, keeping every other line. `true` when written; `undefined` when refused:
 * a read-only file, CR, LF or NUL in any text, `=` in the key, `]` in the section.
 */
declare function JsWriteIni(section: string, key: string, value: string): true | undefined;

/** Does nothing. */
declare function JsLoginSaveAccWbid(): undefined;

/** Hides the window; the tray icon or a second start brings it back. */
declare function JsCloseFrm(): undefined;

/** Does nothing. */
declare function JsEditXiaoShouReport(): undefined;

/** Does nothing. */
declare function JsEditJiaoBanReport(): undefined;

/**
 * Opens a file chooser and blocks the page until the user closes it. Returns JSON text such as
 * `{"filename":"\/home\/a\/b.txt","size":12}`, with `\/` and `\uXXXX` escapes: read it with `JSON.parse`.
 * `undefined` when the user cancels or the file cannot be read. The file's content is not offered; an
 * `<input type=file>` can read it.
 */
declare function JsGetFileName(): string | undefined;

/** Raises and activates the window; never shows a hidden or restores a minimised one. */
declare function JsActiveFrm(): undefined;

/** Does nothing. */
declare function JsGetFileBase64(): undefined;

/** Does nothing. */
declare function JsGetPrintNames(): undefined;

/**
 * Writes one entry to today's normal log file. Each line break of the text starts a new line in the file,
 * and an empty line follows every entry.
 */
declare function JsWriteLog(text: string): undefined;

/** The computer's host name; `""` when unavailable. */
declare function JsGetComputerName(): string;

/** Ends the program once the call has returned to the page. */
declare function JsExitExe(): undefined;

/**
 * Sends the text, encrypted, to the back-end server and returns its decrypted reply. Blocks the page for the
 * whole exchange: up to 30 s per attempt and one retry, so a back-end that does not answer takes up to 60 s.
 * `""` on every failure, which the page cannot tell from an empty reply; the error log says why.
 */
declare function JsGetHttpSend(text: string): string;

/** The same functions on another same-origin window, such as `parent` from a frame. */
interface Window {
  JsMoveFrm: typeof JsMoveFrm;
  JsMinFrm: typeof JsMinFrm;
  JsMaxFrm: typeof JsMaxFrm;
  JsPrintReport: typeof JsPrintReport;
  JsGetExeStr: typeof JsGetExeStr;
  JsReadIni: typeof JsReadIni;
  JsWriteIni: typeof JsWriteIni;
  JsLoginSaveAccWbid: typeof JsLoginSaveAccWbid;
  JsCloseFrm: typeof JsCloseFrm;
  JsEditXiaoShouReport: typeof JsEditXiaoShouReport;
  JsEditJiaoBanReport: typeof JsEditJiaoBanReport;
  JsGetFileName: typeof JsGetFileName;
  JsActiveFrm: typeof JsActiveFrm;
  JsGetFileBase64: typeof JsGetFileBase64;
  JsGetPrintNames: typeof JsGetPrintNames;
  JsWriteLog: typeof JsWriteLog;
  JsGetComputerName: typeof JsGetComputerName;
  JsExitExe: typeof JsExitExe;
  JsGetHttpSend: typeof JsGetHttpSend;
}
