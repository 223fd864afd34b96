// check.mjs: checks generated PowerShell text with a PowerShell grammar (tree-sitter), for the tests.
//
//   node check.mjs CASES.json
//
// CASES.json: {"cases": [{"name": "...", "text": "...", "group": "...",
//                         "variables": {"site_name": "value", ...},
//                         "arguments": [{"command": "Set-Location", "parameter": "-LiteralPath", "value": "..."}]}]}
//
// For every case: the text parses without ERROR or MISSING nodes; each listed variable is assigned exactly once, and
// that assignment's whole right-hand side is one single-quoted literal whose value, read the way PowerShell reads it,
// is the given value; each listed command occurs once and the listed parameter's argument is such a literal. Cases of
// the same group must have the same syntax tree apart from the contents of their single-quoted literals, so a value
// can change nothing but its own literal. Prints one line per failure and a summary; exits 1 on any failure.
import v8 from 'node:v8';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// Without this the grammar's WebAssembly is compiled by the optimising tier on every start, which takes seconds.
v8.setFlagsFromString('--liftoff-only');
const { Parser, Language } = await import('web-tree-sitter');

const here = dirname(fileURLToPath(import.meta.url));
const GRAMMAR = join(here, 'node_modules', 'tree-sitter-powershell', 'tree-sitter-powershell.wasm');

// Every character that PowerShell takes for a single quote.
const QUOTES = new Set(["'", '\u2018', '\u2019', '\u201A', '\u201B']);

// The value of a single-quoted literal as PowerShell's tokenizer reads it: two quote characters in a row stand for
// one (the second), a lone one ends the literal. The grammar knows only the ASCII quote, so this also catches a
// typographic quote that PowerShell would take for the end.
function verbatimValue(text) {
  if (!QUOTES.has(text[0])) return { error: `does not begin with a quote: ${JSON.stringify(text)}` };
  let value = '';
  for (let i = 1; i < text.length; ++i) {
    const c = text[i];
    if (!QUOTES.has(c)) {
      value += c;
      continue;
    }
    if (i + 1 < text.length && QUOTES.has(text[i + 1])) {
      value += text[i + 1];
      ++i;
      continue;
    }
    if (i === text.length - 1) return { value };
    return { error: `PowerShell ends the literal early, before ${JSON.stringify(text.slice(i + 1))}` };
  }
  return { error: `unterminated literal ${JSON.stringify(text)}` };
}

function* walk(node) {
  yield node;
  for (const child of node.children) yield* walk(child);
}

// The node that `node` consists of, following lone named children down; the text must not change on the way.
function sole(node) {
  let current = node;
  while (current.namedChildCount === 1 && current.namedChildren[0].text === node.text) current = current.namedChildren[0];
  return current;
}

function literalValue(node, what) {
  const inner = sole(node);
  if (inner.type !== 'verbatim_string_characters')
    return { error: `${what} is not one single-quoted literal but ${inner.type}: ${JSON.stringify(node.text)}` };
  return verbatimValue(inner.text);
}

// The tree's structure with the contents of string literals left out; what a double-quoted string expands
// (variables, sub-expressions) stays part of it.
function shape(node) {
  if (node.type === 'verbatim_string_characters') return "'";
  if (node.type === 'expandable_string_literal') return `"(${node.namedChildren.map(shape).join(' ')})`;
  if (node.childCount === 0) return `${node.type}:${node.text}`;
  return `${node.type}(${node.children.map(shape).join(' ')})`;
}

function position(node) {
  return `line ${node.startPosition.row + 1}, column ${node.startPosition.column + 1}`;
}

function checkCase(parser, testCase) {
  const problems = [];
  const tree = parser.parse(testCase.text);
  try {
    for (const node of walk(tree.rootNode)) {
      if (node.type === 'ERROR') problems.push(`syntax error at ${position(node)}: ${JSON.stringify(node.text.slice(0, 60))}`);
      else if (node.isMissing) problems.push(`missing ${node.type} at ${position(node)}`);
    }
    const nodes = [...walk(tree.rootNode)];

    for (const [name, expected] of Object.entries(testCase.variables ?? {})) {
      const assignments = nodes.filter(
        (node) =>
          node.type === 'assignment_expression' &&
          node.namedChildren[0]?.text.trim().toLowerCase() === `$${name}`.toLowerCase(),
      );
      if (assignments.length !== 1) {
        problems.push(`$${name} is assigned ${assignments.length} times, not once`);
        continue;
      }
      const assignment = assignments[0];
      const operator = assignment.namedChildren.find((child) => child.type === 'assignement_operator');
      if (operator?.text !== '=') problems.push(`$${name} is not assigned with "="`);
      const right = assignment.namedChildren[assignment.namedChildren.length - 1];
      const { value, error } = literalValue(right, `the value of $${name}`);
      if (error) problems.push(`$${name}: ${error}`);
      else if (value !== expected) problems.push(`$${name} is ${JSON.stringify(value)}, not ${JSON.stringify(expected)}`);
    }

    for (const { command, parameter, value: expected } of testCase.arguments ?? []) {
      const commands = nodes.filter(
        (node) => node.type === 'command' && node.namedChildren[0]?.text.toLowerCase() === command.toLowerCase(),
      );
      if (commands.length !== 1) {
        problems.push(`${command} occurs ${commands.length} times, not once`);
        continue;
      }
      const elements = commands[0].namedChildren.find((child) => child.type === 'command_elements');
      const parts = (elements?.namedChildren ?? []).filter((child) => child.type !== 'command_argument_sep');
      const at = parts.findIndex(
        (child) => child.type === 'command_parameter' && child.text.toLowerCase() === parameter.toLowerCase(),
      );
      if (at < 0 || at + 1 >= parts.length) {
        problems.push(`${command} has no argument for ${parameter}`);
        continue;
      }
      const { value, error } = literalValue(parts[at + 1], `${command} ${parameter}`);
      if (error) problems.push(`${command} ${parameter}: ${error}`);
      else if (value !== expected) problems.push(`${command} ${parameter} is ${JSON.stringify(value)}, not ${JSON.stringify(expected)}`);
    }
    return { problems, shape: shape(tree.rootNode) };
  } finally {
    tree.delete();
  }
}

async function main() {
  if (process.argv.length !== 3) {
    console.error('usage: node check.mjs CASES.json');
    return 2;
  }
  const { cases } = JSON.parse(readFileSync(process.argv[2], 'utf8'));
  await Parser.init();
  const parser = new Parser();
  parser.setLanguage(await Language.load(GRAMMAR));

  let failed = 0;
  const firstOfGroup = new Map();
  for (const testCase of cases) {
    const { problems, shape: caseShape } = checkCase(parser, testCase);
    if (testCase.group !== undefined) {
      const first = firstOfGroup.get(testCase.group);
      if (!first) firstOfGroup.set(testCase.group, { name: testCase.name, shape: caseShape });
      else if (first.shape !== caseShape) problems.push(`its syntax tree differs from that of "${first.name}"`);
    }
    if (problems.length > 0) {
      ++failed;
      for (const problem of problems) console.log(`FAIL ${testCase.name}: ${problem}`);
    }
  }
  console.log(`checked ${cases.length} texts, ${failed} failed`);
  return failed > 0 ? 1 : 0;
}

process.exitCode = await main();
