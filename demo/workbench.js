// Quorvel workbench: every native function with its inputs and what it
// returned. Safe functions run on load; those that act on the window, open
// a dialog or end the program wait for a click.
"use strict";

const functions = [
  { name: "JsMoveFrm", args: [], manual: true, note: "drag: hold the button on this row's button" },
  { name: "JsMinFrm", args: [], manual: true },
  { name: "JsMaxFrm", args: [], manual: true },
  { name: "JsPrintReport", args: ["report", "1", "printer"] },
  { name: "JsGetExeStr", args: [], expect: "kl" },
  { name: "JsReadIni", args: ["demo", "greeting"] },
  { name: "JsWriteIni", args: ["demo", "lastrun", new Date().toISOString()], expect: true },
  { name: "JsLoginSaveAccWbid", args: [] },
  { name: "JsCloseFrm", args: [], manual: true, note: "hides the window; the tray icon brings it back" },
  { name: "JsEditXiaoShouReport", args: [] },
  { name: "JsEditJiaoBanReport", args: [] },
  { name: "JsGetFileName", args: [], manual: true },
  { name: "JsActiveFrm", args: [] },
  { name: "JsGetFileBase64", args: [] },
  { name: "JsGetPrintNames", args: [] },
  { name: "JsWriteLog", args: ["workbench opened"] },
  { name: "JsGetComputerName", args: [], nonEmpty: true },
  { name: "JsExitExe", args: [], manual: true, note: "ends the program" },
  { name: "JsGetHttpSend", args: ["hello from the workbench"], nonEmpty: true, relay: true },
];

function describe(value) {
  if (value === undefined) return { text: "(nothing)", type: "undefined" };
  return { text: JSON.stringify(value), type: typeof value };
}

function call(entry, inputs) {
  // Looked up by name, so that a page outside the client shows what is missing.
  const fn = /** @type {((...args: string[]) => unknown) | undefined} */ (/** @type {any} */ (window)[entry.name]);
  if (typeof fn !== "function") return { missing: true };
  const args = inputs.map((input) => input.value);
  const started = performance.now();
  const value = fn(...args);
  return { value, elapsed: performance.now() - started };
}

function show(row, outcome) {
  row.classList.toggle("missing", !!outcome.missing);
  if (outcome.missing) {
    row.querySelector(".result").textContent = "not offered to this page";
    row.querySelector(".type").textContent = "";
    return;
  }
  const { text, type } = describe(outcome.value);
  row.querySelector(".result").textContent = text;
  row.querySelector(".type").textContent = type;
}

function passes(entry, outcome) {
  if (outcome.missing) return false;
  if ("expect" in entry) return outcome.value === entry.expect;
  if (entry.nonEmpty) return typeof outcome.value === "string" && outcome.value.length > 0;
  return true;
}

function buildRow(entry) {
  const row = document.createElement("tr");
  row.innerHTML = '<td class="name"></td><td class="args"></td><td><button>Call</button></td>' +
    '<td class="result"></td><td class="type"></td>';
  row.querySelector(".name").textContent = entry.name;
  const inputs = entry.args.map((value) => {
    const input = document.createElement("input");
    input.value = value;
    row.querySelector(".args").appendChild(input);
    return input;
  });
  if (entry.note) row.querySelector(".result").textContent = entry.note;
  const button = row.querySelector("button");
  const run = () => {
    const outcome = call(entry, inputs);
    show(row, outcome);
    if (entry.relay && !outcome.missing) {
      document.getElementById("relay-time").textContent = outcome.elapsed.toFixed(1) + " ms";
    }
    return outcome;
  };
  // The move drag needs the button press itself, so it starts on mousedown.
  if (entry.name === "JsMoveFrm") button.addEventListener("mousedown", run);
  else button.addEventListener("click", run);
  return { row, run };
}

function start() {
  const body = document.querySelector("#functions tbody");
  let passed = 0;
  let automatic = 0;
  for (const entry of functions) {
    const { row, run } = buildRow(entry);
    body.appendChild(row);
    if (entry.manual) continue;
    automatic += 1;
    if (passes(entry, run())) passed += 1;
  }
  const offered = typeof window.JsGetExeStr === "function";
  if (offered) {
    document.getElementById("computer").textContent = window.JsGetComputerName();
    document.getElementById("log-folder").textContent = window.JsReadIni("demo", "logfolder") || "(not configured)";
  }
  const status = document.getElementById("status");
  const allPassed = passed === automatic;
  status.className = allPassed ? "passed" : "failed";
  status.textContent = allPassed
    ? `All ${automatic} automatic checks passed.`
    : `${passed} of ${automatic} automatic checks passed` + (offered ? "." : ": this page is not inside Quorvel.");
}

start();
