// An independent TDS client for the serve tests: tedious (pure JavaScript,
// not built on FreeTDS) logs in to `labsim serve`, runs the steps of a
// scenario one after another on one connection and prints what each step
// left as one JSON object on standard output.
//
// The scenario comes as JSON on standard input:
//   { "port": 1433, "user": "station", "password": "...",
//     "ca": "/path/server.crt",          // present: encrypt and verify the server against it
//     "stepTimeoutMs": 20000,            // a step still unanswered by then is reported "hung"
//     "steps": [
//       { "batch": "select 1" },                          // a SQL batch
//       { "batch": "...", "keepRows": false },            // only count rows and characters
//       { "batch": "...", "cancelAfterMs": 300 },         // connection.cancel() meanwhile (0: at once)
//       { "batch": "...", "timeoutMs": 500 },             // the request's own time-out
//       { "execSql": "select @a", "params": [{ "name": "a", "type": "Int", "value": 1 }] },
//       { "procedure": "lab.dbo.tgrp_query", "params": [...] },
//       { "prepare": "select @a", "params": [{ "name": "a", "type": "Int" }],
//         "executions": [{ "a": 1 }, { "a": 2 }] },         // prepare, then execute with each
//       { "beginTransaction": true } ] }
//
// and the output is
//   { "login": { "ok": true } | { "ok": false, "code": "ELOGIN", "message": "..." },
//     "loginMessages": [{ "number": 18456, "class": 14, "message": "..." }],
//     "steps": [{ "ok": true|false, "error": { "number", "class", "code", "message" },
//                 "results": [{ "columns": [...], "rows": [[...]], "rowCount": n, "chars": n }],
//                 "messages": [...], "returnStatus": n, "rowCount": n, "ms": n, "state": "LoggedIn" }],
//     "closed": false }
// Values are given as text (null stays null), as a station reads them.

'use strict';

const fs = require('fs');
const { Connection, Request, TYPES } = require('tedious');

function readStdin() {
  return fs.readFileSync(0, 'utf8');
}

function describeError(error) {
  if (!error) return null;
  return {
    number: error.number === undefined ? null : error.number,
    class: error.class === undefined ? null : error.class,
    code: error.code === undefined ? null : error.code,
    message: String(error.message),
  };
}

function text(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return value.toISOString();
  if (Buffer.isBuffer(value)) return value.toString('hex');
  return String(value);
}

function addParameters(request, params) {
  for (const p of params || []) {
    const type = TYPES[p.type];
    if (!type) throw new Error('unknown parameter type ' + p.type);
    request.addParameter(p.name, type, p.value, p.options || {});
  }
}

async function main() {
  const scenario = JSON.parse(readStdin());
  const stepTimeoutMs = scenario.stepTimeoutMs || 20000;
  const options = {
    port: scenario.port,
    database: scenario.database || 'lab',
    encrypt: Boolean(scenario.ca),
    trustServerCertificate: false,
    connectTimeout: scenario.connectTimeoutMs || 15000,
    requestTimeout: 0,
    cancelTimeout: scenario.cancelTimeoutMs || 5000,
    rowCollectionOnRequestCompletion: false,
  };
  if (scenario.ca) {
    options.cryptoCredentialsDetails = { ca: fs.readFileSync(scenario.ca) };
    options.serverName = 'localhost';
  }
  const connection = new Connection({
    server: '127.0.0.1',
    authentication: { type: 'default', options: { userName: scenario.user, password: scenario.password } },
    options,
  });

  const out = { login: null, loginMessages: [], steps: [], closed: false };
  let messages = out.loginMessages;
  const record = (token) => messages.push({ number: token.number, class: token.class, message: token.message });
  connection.on('infoMessage', record);
  connection.on('errorMessage', record);
  connection.on('end', () => { out.closed = true; });
  connection.on('error', () => { out.closed = true; });

  out.login = await new Promise((resolve) => {
    connection.connect((error) => resolve(error ? { ok: false, code: error.code, message: error.message }
                                                : { ok: true }));
  });

  if (out.login.ok) {
    for (const step of scenario.steps || []) {
      const result = { ok: false, error: null, results: [], messages: [], returnStatus: null, ms: 0, state: null };
      messages = result.messages;
      const started = Date.now();
      const finished = await Promise.race([
        runStep(connection, step, result),
        new Promise((resolve) => setTimeout(() => resolve('hung'), stepTimeoutMs)),
      ]);
      result.ms = Date.now() - started;
      if (finished === 'hung') result.error = { number: null, class: null, code: 'HUNG', message: 'no answer' };
      result.state = connection.state ? connection.state.name : null;
      out.steps.push(result);
      if (finished === 'hung' || out.closed) break;
    }
  }

  process.stdout.write(JSON.stringify(out) + '\n');
  connection.close();
  // Whatever the connection still waits for, the scenario is over.
  setTimeout(() => process.exit(0), 200).unref();
}

function runStep(connection, step, result) {
  return new Promise((resolve) => {
    const done = (error, rowCount) => {
      result.ok = !error;
      result.rowCount = rowCount === undefined ? null : rowCount;
      result.error = describeError(error);
      resolve('done');
    };
    if (step.beginTransaction) {
      connection.beginTransaction((error) => done(error));
      return;
    }
    const sql = step.batch !== undefined ? step.batch
      : step.execSql !== undefined ? step.execSql
        : step.prepare !== undefined ? step.prepare : step.procedure;
    // A prepared request says 'prepared' (or 'error'), then completes once
    // for each execution; the step is done after the last.
    const executions = step.executions || [];
    let executed = 0;
    const request = new Request(sql, (error, rowCount) => {
      if (step.prepare === undefined || error || executed >= executions.length) done(error, rowCount);
      else connection.execute(request, executions[executed++]);
    });
    if (step.prepare !== undefined) {
      request.on('prepared', () => {
        if (executions.length === 0) done(null);
        else connection.execute(request, executions[executed++]);
      });
      request.on('error', (error) => done(error));
    }
    if (step.timeoutMs) request.setTimeout(step.timeoutMs);
    const keepRows = step.keepRows !== false;
    let current = null;
    request.on('columnMetadata', (columns) => {
      current = { columns: columns.map((c) => c.colName), rows: [], rowCount: 0, chars: 0 };
      result.results.push(current);
    });
    request.on('row', (columns) => {
      current.rowCount += 1;
      const row = columns.map((c) => text(c.value));
      for (const v of row) current.chars += v === null ? 0 : v.length;
      if (keepRows) current.rows.push(row);
    });
    request.on('returnStatus', (status) => { result.returnStatus = status; });
    // This version of tedious hands the return status to 'doneProc'.
    request.on('doneProc', (rowCount, more, status) => {
      if (status !== undefined) result.returnStatus = status;
    });
    try {
      addParameters(request, step.params);
    } catch (error) {
      done(error);
      return;
    }
    if (step.prepare !== undefined) connection.prepare(request);
    else if (step.procedure !== undefined) connection.callProcedure(request);
    else if (step.execSql !== undefined) connection.execSql(request);
    else connection.execSqlBatch(request);
    // 0 cancels before the request has left: tedious then ends the
    // request's message with the IGNORE bit instead of sending an attention.
    if (step.cancelAfterMs === 0) connection.cancel();
    else if (step.cancelAfterMs) setTimeout(() => connection.cancel(), step.cancelAfterMs);
  });
}

main().catch((error) => {
  process.stdout.write(JSON.stringify({ fatal: String(error && error.stack || error) }) + '\n');
  process.exit(1);
});
