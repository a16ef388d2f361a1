"""The banks' published API descriptions (OpenAPI, sandbox/contracts) as request checks.

`Contrato(folder, bank)` loads C6's BolePix and authentication files or Inter's charge and
token files; `erros(kind, value)` answers the list of refusals ("field: reason") of a JSON
body, a form or a query, empty when the bank would take it.
"""
import re
from pathlib import Path

import jsonschema
import yaml

FILES = {"c6": ("c6-bolepix-1.2.0.yaml", "c6-autenticacao-1.1.3.yaml"),
         "inter": ("inter-cobranca-bolepix-v3.yaml", "inter-token-oauth-v2.yaml")}


def default_folder():
    """sandbox/contracts: the project's copy of the banks' published descriptions."""
    return Path(__file__).resolve().parent / "contracts"


def _single_backslashes(node):
    """Some published patterns double their backslashes; they mean single ones."""
    if isinstance(node, dict):
        return {k: (v.replace("\\\\", "\\") if k == "pattern" and isinstance(v, str)
                    else _single_backslashes(v)) for k, v in node.items()}
    if isinstance(node, list):
        return [_single_backslashes(v) for v in node]
    return node


def _field(error):
    path = ".".join(str(p) for p in error.absolute_path)
    if error.validator == "required":
        missing = re.match(r"'([^']+)'", error.message)
        name = missing.group(1) if missing else "?"
        path = f"{path}.{name}" if path else name
    return path or "(corpo)"


class Contrato:
    def __init__(self, folder, bank):
        folder = Path(folder)
        api, auth = (yaml.safe_load((folder / f).read_text(encoding="utf-8"))
                     for f in FILES[bank])
        self.api, self.auth = _single_backslashes(api), _single_backslashes(auth)
        self.bank = bank
        self._validators = {}  # built once per schema: building one costs more than a check

    def _validator(self, doc, schema):
        key = (id(doc), id(schema))
        if key not in self._validators:
            # $ref "#/components/..." resolves inside the document that holds the schema; the
            # schema is kept with its validator, so its id is never another's
            self._validators[key] = schema, jsonschema.Draft202012Validator(
                dict(schema, components=doc.get("components", {})),
                format_checker=jsonschema.FormatChecker())
        return self._validators[key][1]

    def _check(self, doc, schema, value):
        v = self._validator(doc, schema)
        return [f"{_field(e)}: {e.message}" for e in
                sorted(v.iter_errors(value), key=lambda e: list(e.absolute_path))]

    def body_schema(self):
        op = self.api["paths"]["/v2/bank_slips" if self.bank == "c6" else "/cobrancas"]["post"]
        body = op["requestBody"]
        if "$ref" in body:
            body = self.api["components"]["requestBodies"][body["$ref"].rsplit("/", 1)[1]]
        return body["content"]["application/json"]["schema"]

    def create(self, body):
        return self._check(self.api, self.body_schema(), body)

    def token(self, form):
        path = next(iter(self.auth["paths"].values()))["post"]
        schema = path["requestBody"]["content"]["application/x-www-form-urlencoded"]["schema"]
        if "$ref" in schema:
            schema = self.auth["components"]["schemas"][schema["$ref"].rsplit("/", 1)[1]]
        return self._check(self.auth, schema, form)

    def _parameters(self, op):
        out = []
        for p in op.get("parameters", []):
            if "$ref" in p:
                p = self.api["components"]["parameters"][p["$ref"].rsplit("/", 1)[1]]
            out.append(p)
        return out

    def query(self, path, query):
        """Query fields of a list request; integers arrive as text and are read first."""
        op = self.api["paths"][path]["get"]
        errors = []
        for p in self._parameters(op):
            if p["in"] != "query":
                continue
            name, schema = p["name"], p.get("schema", {})
            if name not in query:
                if p.get("required"):
                    errors.append(f"{name}: obrigatorio")
                continue
            value = query[name]
            if schema.get("type") == "integer":
                try:
                    value = int(value)
                except ValueError:
                    errors.append(f"{name}: nao e inteiro")
                    continue
            errors += [f"{name}: {e.split(': ', 1)[1]}" for e in
                       self._check(self.api, schema, value)]
        return errors

    def path_parameter(self, path, value):
        op = self.api["paths"][path]
        params = op.get("parameters", []) + op["get"].get("parameters", [])
        for p in self._parameters({"parameters": params}):
            if p["in"] == "path":
                return [f"{p['name']}: {e.split(': ', 1)[1]}" for e in
                        self._check(self.api, p["schema"], value)]
        return []
