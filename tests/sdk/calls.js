// Calls checked against quorvel.d.ts: a line marked "expect-error TSnnnn"
// must fail with that error, every other line must pass.
"use strict";
JsWriteLog("sale started");
const greeting = JsReadIni("demo", "greeting").trim();
const written = JsWriteIni("demo", "lastrun", greeting) === true;
const reply = JsGetHttpSend(JSON.stringify({ cmd: "hello" }));
const chosen = JsGetFileName();
if (chosen !== undefined) JsWriteLog(JSON.parse(chosen).filename);
parent.JsReadIni("con", "httpurl");
document.addEventListener("mousedown", () => JsMoveFrm());
JsWriteIni("demo", "lastrun"); // expect-error TS2554
JsReadIni("demo").trim(); // expect-error TS2554
/** @type {number} */ const count = JsReadIni("demo", "count"); // expect-error TS2322
JsMinFrm(true); // expect-error TS2554
const wrongKind = JsWriteIni("a", "b", "c") === "true"; // expect-error TS2367
JsGetHtpSend("typo"); // expect-error TS2552
JsWriteLog(reply, written, wrongKind); // expect-error TS2554
