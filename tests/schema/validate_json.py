#!/usr/bin/python3
"""Checks kelmotctl's JSON documents against the schema files in schemas/.

Run with Debian's /usr/bin/python3 (python3-jsonschema):

    validate_json.py [--schemas DIR] [--require COMMAND,...] PATH...

Each PATH is a document (one JSON object, as kelmotctl prints it or keeps it with
--report) or a directory whose *.json files are taken. The schema is chosen by the
document's "command"; the first two members must be "schema" and "command". The first
fault of each file is printed as "FILE: $.json.path: message"; the exit status is 1 when
any document fails, 2 when the arguments or schema files are wrong, 77 (a skip to ctest)
when python3-jsonschema is not installed. --require names
commands of which at least one document must have been given, so that a capture that
stopped working cannot pass for a clean run.

Other tests call it from Python without a subprocess:

    import sys; sys.path.insert(0, "<repository>/tests/schema")
    import validate_json
    checker = validate_json.Checker()             # the schemas/ beside tests/
    problem = checker.problem(document)           # None, or "$.path: message"
    checker.check_text(stdout_text, "what ran")   # raises AssertionError naming the fault

`document` is what json.loads gave. Only the schema files are read: a reference that
leaves them is refused, nothing is fetched.
"""

import argparse
import json
import os
import sys
import urllib.parse

try:
    import jsonschema
except ImportError:  # the command line says so below; an importer gets the error itself
    jsonschema = None

SCHEMA_VERSION = "kelmot/1"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SCHEMAS = os.path.normpath(os.path.join(HERE, "..", "..", "schemas"))


def json_path(parts):
    """"$.devices[2].sections[0]" for the path a validation error gives."""
    text = "$"
    for part in parts:
        text += "[%d]" % part if isinstance(part, int) else "." + str(part)
    return text


def _refuse_remote(uri):
    raise jsonschema.exceptions.RefResolutionError(
        "%s is not one of the schema files; nothing is fetched" % uri)


def _references(schema):
    """Every "$ref" a schema holds, at any depth."""
    if isinstance(schema, dict):
        for key, value in schema.items():
            if key == "$ref" and isinstance(value, str):
                yield value
            else:
                yield from _references(value)
    elif isinstance(schema, list):
        for value in schema:
            yield from _references(value)


def _no_duplicates(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise ValueError("member %r appears twice" % key)
        seen.add(key)
    return dict(pairs)


class Checker:
    """The schema files of one directory, each checked once against its draft."""

    def __init__(self, schemas_dir=DEFAULT_SCHEMAS):
        if jsonschema is None:
            raise ImportError("python3-jsonschema is not installed (scripts/deps installs it)")
        self.store = {}
        self.by_command = {}
        for name in sorted(os.listdir(schemas_dir)):
            if not name.endswith(".schema.json"):
                continue
            with open(os.path.join(schemas_dir, name), encoding="utf-8") as f:
                schema = json.load(f)
            jsonschema.Draft202012Validator.check_schema(schema)
            self.store[schema["$id"]] = schema
            command = name[len("kelmot-"):-len(".schema.json")]
            self.by_command[command] = schema
        if not self.by_command:
            raise ValueError("no schema file in " + schemas_dir)
        for schema in self.by_command.values():
            for ref in _references(schema):
                target = urllib.parse.urldefrag(urllib.parse.urljoin(schema["$id"], ref))[0]
                if target not in self.store:
                    raise ValueError("%s refers to %s, which is not among them" % (
                        schema["$id"].rsplit("/", 1)[-1], ref))
        self.validators = {}
        for command, schema in self.by_command.items():
            resolver = jsonschema.RefResolver(
                schema["$id"], schema, store=self.store,
                handlers={"http": _refuse_remote, "https": _refuse_remote})
            self.validators[command] = jsonschema.Draft202012Validator(schema, resolver=resolver)

    def commands(self):
        """The commands that have a document schema (not the shared definitions)."""
        return sorted(c for c, s in self.by_command.items() if "type" in s or "$ref" in s)

    def problem(self, document):
        """None when `document` is a valid kelmotctl document, else "$.path: what is wrong"."""
        if not isinstance(document, dict):
            return "$: not a JSON object"
        keys = list(document)
        if "schema" not in document:
            return "$: no \"schema\" member (the version, \"%s\")" % SCHEMA_VERSION
        if keys[:1] != ["schema"]:
            return "$: the first member is %s, not \"schema\"" % (
                json.dumps(keys[0]) if keys else "missing")
        if keys[1:2] != ["command"]:
            return "$: the second member is %s, not \"command\"" % (
                json.dumps(keys[1]) if len(keys) > 1 else "missing")
        command = document["command"]
        if not isinstance(command, str) or command not in self.commands():
            return "$.command: %s has no schema" % json.dumps(command)
        validator = self.validators[command]
        errors = list(validator.iter_errors(document))
        # A member that fails its own schema also counts as unevaluated where the object is
        # closed; the member's own error is the one that says what is wrong.
        errors = [e for e in errors if e.validator != "unevaluatedProperties"] or errors
        error = jsonschema.exceptions.best_match(errors)
        if error is None:
            return None
        # The message starts with the value itself, which may be a whole gateway's record.
        message = error.message
        value = repr(error.instance)
        if message.startswith(value) and len(value) > 80:
            message = value[:77] + "..." + message[len(value):]
        return "%s: %s" % (json_path(error.absolute_path), message)

    def parse(self, text):
        """The document a text holds, or raises ValueError saying why it is none."""
        return json.loads(text, object_pairs_hook=_no_duplicates)

    def text_problem(self, text):
        try:
            document = self.parse(text)
        except ValueError as error:
            return None, "$: not one JSON document: %s" % error
        return document, self.problem(document)

    def check_text(self, text, what="document"):
        """Raises AssertionError naming `what` and the fault when `text` is not valid."""
        document, problem = self.text_problem(text)
        if problem:
            raise AssertionError("%s: %s" % (what, problem))
        return document


def documents(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".json"):
                    yield os.path.join(path, name)
        else:
            yield path


def main(argv=None):
    parser = argparse.ArgumentParser(description="Check kelmotctl JSON documents against their schemas.")
    parser.add_argument("--schemas", default=DEFAULT_SCHEMAS, help="the schema files' directory")
    parser.add_argument("--require", default="",
                        help="comma-separated commands that must have at least one document")
    parser.add_argument("paths", nargs="+", help="documents, or directories of *.json documents")
    args = parser.parse_args(argv)
    if jsonschema is None:
        print("python3-jsonschema is not installed (scripts/deps installs it)", file=sys.stderr)
        return 77
    try:
        checker = Checker(args.schemas)
    except (OSError, ValueError, jsonschema.exceptions.SchemaError) as error:
        print("cannot read the schemas in %s: %s" % (args.schemas, error), file=sys.stderr)
        return 2
    required = [c for c in args.require.split(",") if c]
    for command in required:
        if command not in checker.commands():
            print("--require %s: no schema for that command" % command, file=sys.stderr)
            return 2

    seen = {}
    failed = 0
    files = 0
    for path in documents(args.paths):
        files += 1
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as error:
            print("%s: cannot read: %s" % (path, error))
            failed += 1
            continue
        document, problem = checker.text_problem(text)
        if problem:
            print("%s: %s" % (path, problem))
            failed += 1
        if isinstance(document, dict) and isinstance(document.get("command"), str):
            seen[document["command"]] = seen.get(document["command"], 0) + 1

    missing = [c for c in required if c not in seen]
    for command in missing:
        print("no %s document among %s: the capture of its output stopped working"
              % (command, " ".join(args.paths)))
    counts = ", ".join("%s %d" % (c, n) for c, n in sorted(seen.items()))
    print("%d of %d documents valid (%s)" % (files - failed, files, counts or "none"))
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
