// The subset of JSON Schema that docs/vesmark.schema.json is written in: a
// validator of documents against it (the tests') and the TypeScript
// declarations made from it (the package's). A keyword outside the subset is
// an error in both, so that neither passes over what it does not understand.
const KNOWN = new Set(["$schema", "$id", "$defs", "$ref", "title", "description", "type", "properties", "required",
                       "additionalProperties", "items", "enum", "oneOf", "minimum", "pattern"]);

function checkKeywords(node, at) {
  for (const key of Object.keys(node))
    if (!KNOWN.has(key)) throw new Error(`schema ${at}: the keyword ${key} is outside the subset`);
}

function resolve(root, ref) {
  const match = /^#\/\$defs\/([A-Za-z0-9_]+)$/.exec(ref);
  if (!match || !root.$defs || !(match[1] in root.$defs)) throw new Error("schema: unknown $ref " + ref);
  return root.$defs[match[1]];
}

function typeOf(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
  return typeof value;
}

// The places where `value` breaks `schema`, as "path: what" lines; empty when it holds.
export function validate(schema, value, root = schema, at = "$", problems = []) {
  checkKeywords(schema, at);
  if (schema.$ref !== undefined) validate(resolve(root, schema.$ref), value, root, at, problems);
  if (schema.oneOf !== undefined) {
    const holding = schema.oneOf.filter((choice) => validate(choice, value, root, at, []).length === 0).length;
    if (holding !== 1) problems.push(`${at}: ${holding} of oneOf's ${schema.oneOf.length} choices hold`);
  }
  if (schema.enum !== undefined && !schema.enum.includes(value))
    problems.push(`${at}: ${JSON.stringify(value)} is none of ${JSON.stringify(schema.enum)}`);
  const type = typeOf(value);
  if (schema.type !== undefined) {
    const types = [].concat(schema.type);
    if (!types.includes(type) && !(type === "integer" && types.includes("number"))) {
      problems.push(`${at}: ${type}, not ${types.join(" or ")}`);
      return problems;
    }
  }
  if (schema.minimum !== undefined && typeof value === "number" && value < schema.minimum)
    problems.push(`${at}: ${value} is below ${schema.minimum}`);
  if (schema.pattern !== undefined && typeof value === "string" && !new RegExp(schema.pattern, "u").test(value))
    problems.push(`${at}: ${JSON.stringify(value)} does not match ${schema.pattern}`);
  if (type === "array" && schema.items !== undefined)
    value.forEach((item, i) => validate(schema.items, item, root, `${at}[${i}]`, problems));
  if (type === "object") {
    for (const key of schema.required ?? [])
      if (!Object.hasOwn(value, key)) problems.push(`${at}: no member ${key}`);
    const properties = schema.properties ?? {};
    for (const [key, member] of Object.entries(value)) {
      const where = `${at}.${key}`;
      if (Object.hasOwn(properties, key)) validate(properties[key], member, root, where, problems);
      else if (schema.additionalProperties === false) problems.push(`${at}: the member ${key} is not in the schema`);
      else if (typeof schema.additionalProperties === "object")
        validate(schema.additionalProperties, member, root, where, problems);
    }
  }
  return problems;
}

const PRIMITIVE = { string: "string", integer: "number", number: "number", boolean: "boolean", null: "null" };

function comment(node, indent) {
  return node.description ? `${indent}/** ${node.description.replace(/\*\//g, "* /")} */\n` : "";
}

function typeText(node, indent, at) {
  checkKeywords(node, at);
  if (node.$ref !== undefined) return node.$ref.slice("#/$defs/".length);
  if (node.oneOf !== undefined) return node.oneOf.map((choice, i) => typeText(choice, indent, `${at}/oneOf/${i}`)).join(" | ");
  if (node.enum !== undefined) return node.enum.map((value) => JSON.stringify(value)).join(" | ");
  const types = [].concat(node.type ?? []);
  if (types.length === 0) throw new Error(`schema ${at}: no type`);
  return types.map((type) => {
    if (type === "array") return `Array<${typeText(node.items ?? {}, indent, at + "/items")}>`;
    if (type === "object") return objectText(node, indent, at);
    if (!(type in PRIMITIVE)) throw new Error(`schema ${at}: unknown type ${type}`);
    return PRIMITIVE[type];
  }).join(" | ");
}

function objectText(node, indent, at) {
  const inner = indent + "  ";
  const required = new Set(node.required ?? []);
  let text = "{\n";
  for (const [key, member] of Object.entries(node.properties ?? {})) {
    const name = /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? key : JSON.stringify(key);
    text += comment(member, inner) + `${inner}${name}${required.has(key) ? "" : "?"}: ${typeText(member, inner, `${at}/${key}`)};\n`;
  }
  if (typeof node.additionalProperties === "object")
    text += `${inner}[name: string]: ${typeText(node.additionalProperties, inner, at + "/additionalProperties")};\n`;
  return text + indent + "}";
}

// The schema's document and each of its $defs as exported TypeScript types; the document's under `name`.
export function declarations(schema, name) {
  let text = comment(schema, "") + `export type ${name} = ${typeText({ ...schema, $schema: undefined, $id: undefined, $defs: undefined, title: undefined }, "", "#")};\n`;
  for (const [def, node] of Object.entries(schema.$defs ?? {}))
    text += "\n" + comment(node, "") + `export type ${def} = ${typeText({ ...node, description: undefined }, "", "#/$defs/" + def)};\n`;
  return text;
}
