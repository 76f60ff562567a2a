// The server's JSON API (doc/web-api.md). The page proves itself with the
// cookie the server gave it for its token; every answer that is no success
// is thrown as an ApiError carrying the refusal's line, the input it is
// about and its details.

export class ApiError extends Error {
  constructor(status, answer) {
    super(answer.error || `the server answered ${status}`);
    this.status = status;
    this.input = answer.input || "";
    this.details = answer.details || [];
  }
}

async function call(method, path, body) {
  const init = { method, credentials: "same-origin", headers: {} };
  if (body !== undefined) {
    init.body = typeof body === "string" ? body : JSON.stringify(body);
    init.headers["Content-Type"] = "application/json";
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (e) {
    throw new ApiError(0, { error: "the server cannot be reached; is tuneloft-cli serve running?" });
  }
  const text = await response.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch (e) {
    answer = { error: text.trim() || `the server answered ${response.status}` };
  }
  if (!response.ok) throw new ApiError(response.status, answer);
  return answer;
}

export function query(options) {
  const q = new URLSearchParams();
  for (const [name, value] of Object.entries(options))
    if (value !== undefined && value !== null && value !== "") q.append(name, String(value));
  return q.toString();
}

export const api = {
  drivers: () => call("GET", "/api/drivers"),
  // The design for the options, over a kept design (or of a driver the
  // options name when there is none).
  design: (options, kept) => call("POST", "/api/design?" + query(options), kept ? kept : ""),
  solve: (options) => call("POST", "/api/solve", options),
  designs: () => call("GET", "/api/designs"),
  keep: (number, kept) => call("PUT", `/api/designs/${number}`, kept),
  add: (kept) => call("POST", "/api/designs", kept),
  remove: (number) => call("DELETE", `/api/designs/${number}`),
  exportAddress: (number, format, options) =>
    `/api/designs/${number}/${format}` + (Object.keys(options).length ? "?" + query(options) : ""),
};
