#!/usr/bin/env node
// An in-memory artifact store for the tests: a real Connect server for
// artifact.v1.ArtifactService over HTTP/2 without TLS (h2c), on loopback only.
// It loads the service from src/artifact/artifact.proto at start-up (through
// protoc), so it always speaks the same wire format as the client.
//
// Usage:
//   node store.mjs [--port N] [--records FILE] [--mode normal|error|hang]
//                  [--error-code CODE] [--error-message TEXT] [--proto PATH]
//                  [--exit-with-stdin]
//
// The first line on standard output is the port the store listens on (useful
// with --port 0, the default). Everything else goes to standard error.
//
// Modes (also from ARTIFACT_STORE_MODE, ARTIFACT_STORE_ERROR_CODE,
// ARTIFACT_STORE_ERROR_MESSAGE):
//   normal  stores each write and answers with a fresh id (a UUID)
//   error   answers every call with a Connect error (default code
//           permission_denied, message "write refused by test store")
//   hang    never answers; the call ends only when the client cancels it,
//           resets the stream or its Connect-Timeout-Ms runs out
//
// Every request is recorded, before it is answered, as one JSON object:
//   {"seq": 1, "method": "Write", "path": "/artifact.v1.ArtifactService/Write",
//    "headers": {"authorization": ..., "content-type": ...,
//                "connect-protocol-version": ..., "connect-timeout-ms": ...,
//                "user-agent": ...},          (null when absent)
//    "peer_port": the client's TCP port (the same port means the same connection),
//    "request": {every field by its proto name, zero values included,
//                bytes as base64},
//    "response": {...} (normal mode, after the answer)}
// and in hang mode, when the call is abandoned, {"seq": 1, "event": "aborted"}.
// Records are appended as JSON lines to the --records file (in normal mode
// with the answer, just before it is sent; in the other modes on arrival) and
// served as a JSON array by GET /records.

import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { appendFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http2 from "node:http2";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { create, createFileRegistry, fromBinary, toJson } from "@bufbuild/protobuf";
import { FileDescriptorSetSchema } from "@bufbuild/protobuf/wkt";
import { Code, ConnectError, createContextKey, createContextValues } from "@connectrpc/connect";
import { connectNodeAdapter } from "@connectrpc/connect-node";

const here = path.dirname(fileURLToPath(import.meta.url));

const { values: opts } = parseArgs({
  options: {
    port: { type: "string", default: "0" },
    records: { type: "string" },
    mode: { type: "string", default: process.env.ARTIFACT_STORE_MODE || "normal" },
    "error-code": { type: "string", default: process.env.ARTIFACT_STORE_ERROR_CODE || "permission_denied" },
    "error-message": {
      type: "string",
      default: process.env.ARTIFACT_STORE_ERROR_MESSAGE || "write refused by test store",
    },
    proto: { type: "string", default: path.resolve(here, "../../src/artifact/artifact.proto") },
    "exit-with-stdin": { type: "boolean", default: false },
  },
  strict: true,
});

if (!["normal", "error", "hang"].includes(opts.mode)) {
  console.error(`unknown mode ${JSON.stringify(opts.mode)}: use normal, error or hang`);
  process.exit(2);
}

// "permission_denied" -> Code.PermissionDenied
function codeFromName(name) {
  const key = name
    .split("_")
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join("");
  if (!(key in Code)) {
    console.error(`unknown Connect error code ${JSON.stringify(name)}`);
    process.exit(2);
  }
  return Code[key];
}
const errorCode = codeFromName(opts["error-code"]);

function loadRegistry(protoPath) {
  const dir = mkdtempSync(path.join(tmpdir(), "artifact-store-"));
  try {
    const out = path.join(dir, "artifact.pb");
    execFileSync("protoc", [
      `--descriptor_set_out=${out}`,
      `-I${path.dirname(protoPath)}`,
      path.basename(protoPath),
    ]);
    return createFileRegistry(fromBinary(FileDescriptorSetSchema, readFileSync(out)));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const registry = loadRegistry(opts.proto);
const service = registry.getService("artifact.v1.ArtifactService");
const schema = (name) => registry.getMessage(`artifact.v1.${name}`);

const records = [];
if (opts.records) writeFileSync(opts.records, "");

function record(entry) {
  records.push(entry);
  if (opts.records) appendFileSync(opts.records, JSON.stringify(entry) + "\n");
}

const recordedHeaders = ["authorization", "content-type", "connect-protocol-version", "connect-timeout-ms", "user-agent"];
const peerPortKey = createContextKey(null, { description: "client port" });
let seq = 0;
const stored = new Map();

// Records the request, then applies the mode. In normal mode the caller gets
// the record back and writes it (with the answer) before answering.
async function receive(methodName, reqSchemaName, req, ctx) {
  const entry = {
    seq: ++seq,
    method: methodName,
    path: `/${service.typeName}/${methodName}`,
    headers: Object.fromEntries(recordedHeaders.map((h) => [h, ctx.requestHeader.get(h)])),
    peer_port: ctx.values.get(peerPortKey),
    request: toJson(schema(reqSchemaName), req, { useProtoFieldName: true, alwaysEmitImplicit: true }),
  };
  if (opts.mode === "normal") return entry;
  record(entry);
  if (opts.mode === "error") throw new ConnectError(opts["error-message"], errorCode);
  if (opts.mode === "hang") {
    await new Promise((_, reject) => {
      const abort = () => {
        record({ seq: entry.seq, event: "aborted" });
        reject(new ConnectError("call abandoned by the client", Code.Canceled));
      };
      if (ctx.signal.aborted) abort();
      else ctx.signal.addEventListener("abort", abort, { once: true });
    });
  }
  return entry;
}

function info(id, a) {
  return {
    id,
    filename: a.filename,
    mimeType: a.mimeType,
    source: a.source,
    createdAt: a.createdAt,
    sizeBytes: BigInt(a.content.length),
    userId: a.userId,
    description: a.description,
    virtualPath: a.virtualPath,
  };
}

const impl = {
  async write(req, ctx) {
    const entry = await receive("Write", "WriteRequest", req, ctx);
    const id = randomUUID();
    stored.set(id, { ...req, createdAt: new Date().toISOString() });
    const res = create(schema("WriteResponse"), {
      id,
      filename: req.filename,
      uri: `artifact://${id}`,
      virtualPath: req.virtualPath,
    });
    entry.response = toJson(schema("WriteResponse"), res, { useProtoFieldName: true });
    record(entry);
    return res;
  },
  async read(req, ctx) {
    record(await receive("Read", "ReadRequest", req, ctx));
    const a = stored.get(req.id);
    if (!a) throw new ConnectError(`artifact ${req.id} not found`, Code.NotFound);
    return create(schema("ReadResponse"), {
      content: a.content,
      mimeType: a.mimeType,
      filename: a.filename,
      virtualPath: a.virtualPath,
    });
  },
  async delete(req, ctx) {
    record(await receive("Delete", "DeleteRequest", req, ctx));
    return create(schema("DeleteResponse"), { deleted: stored.delete(req.id) });
  },
  async list(req, ctx) {
    record(await receive("List", "ListRequest", req, ctx));
    const items = [...stored]
      .filter(([, a]) => (!req.source || a.source === req.source) && (!req.userId || a.userId === req.userId))
      .map(([id, a]) => create(schema("ArtifactInfo"), info(id, a)));
    const start = Math.max(0, req.offset);
    const end = req.limit > 0 ? start + req.limit : undefined;
    return create(schema("ListResponse"), { items: items.slice(start, end) });
  },
};

const adapter = connectNodeAdapter({
  routes: (router) => router.service(service, impl),
  contextValues: (req) => createContextValues().set(peerPortKey, req.socket?.remotePort ?? null),
});

const server = http2.createServer((req, res) => {
  if (req.method === "GET" && req.url === "/records") {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify(records));
    return;
  }
  adapter(req, res);
});

server.listen(Number(opts.port), "127.0.0.1", () => {
  process.stdout.write(`${server.address().port}\n`);
  console.error(`artifact store (${opts.mode}) listening on 127.0.0.1:${server.address().port}`);
});

// With --exit-with-stdin the store ends when its standard input closes, so
// that it does not outlive a test process that dies.
if (opts["exit-with-stdin"]) {
  process.stdin.on("end", () => process.exit(0));
  process.stdin.on("error", () => process.exit(0));
  process.stdin.resume();
}

for (const sig of ["SIGTERM", "SIGINT"]) {
  process.on(sig, () => process.exit(0));
}
