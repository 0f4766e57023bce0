#!/usr/bin/python3
"""The schema files accept what kelmotctl prints and refuse the faults a reader would trip
on; the validator names the file and the JSON path of the fault."""

import contextlib
import copy
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import validate_json  # noqa: E402


def fleet(command, head, devices):
    document = {"schema": "kelmot/1", "command": command}
    document.update(head)
    document.update({"finished": True, "exitStatus": 0, "devices": devices})
    return document


def device(sections, **extra):
    entry = {"address": "127.0.0.11", "mac": "00:90:E8:00:00:01", "result": 0,
             "resultText": "No error"}
    entry.update(extra)
    entry["sections"] = sections
    return entry


def section(name, data, **extra):
    entry = {"section": name, "result": 0, "resultText": "No error"}
    entry.update(extra)
    entry["data"] = data
    return entry


ETH0 = {"configType": "STATIC", "networkIP": "10.0.0.5", "networkMask": "255.255.255.0",
        "networkGateway": "10.0.0.1"}
SHARING = {"natEnabled": True, "sharedIF": "eth1"}
DIALTIMES = {"dialType": "interval", "onBootDial": 15,
             "intervals": [{"start": 1380, "duration": 120}]}
SLOTS = [{"pkgNum": 1, "active": True, "name": "app 1.2"}]
STATE = {"network": {"eth0": ETH0}, "sharing": SHARING, "dialtimes": DIALTIMES,
         "applications": SLOTS}

# One valid document of each command, as kelmotctl prints it.
VALID = {
    "search": {"schema": "kelmot/1", "command": "search", "answers": [
        {"mac": "00:90:E8:00:00:01", "type": "DA7110", "address": "127.0.0.11",
         "interface": "lo", "outsideNetwork": False, "accepted": True},
        {"mac": "00:90:E8:00:00:02", "type": "unknown(0x0042)", "address": "127.0.0.12",
         "interface": None, "outsideNetwork": True, "accepted": False}]},
    "backup": fleet("backup", {"session": "site.klx", "saved": True}, [
        device([section("netstatus", {"mac": "00:90:E8:00:00:01"}),
                section("network", ETH0), section("sharing", SHARING),
                section("dialtimes", DIALTIMES), section("applications", SLOTS)]),
        device([section("netstatus", None, result=5, resultText="Not implemented"),
                section("network", None, skipped="not fetched after an earlier failure")],
               address="127.0.0.12", mac=None, result=5, resultText="Not implemented",
               cause="the gateway refused: status 5")]),
    "apply": fleet("apply", {"session": "site.klx", "dryRun": True}, [
        device([section("sharing", {"file": "firewall.cfg", "text": "NAT|eth1|\n"}),
                section("modem", None, skipped="the session holds no modem account"),
                section("network", {"file": "eth0", "text": "configType=STATIC\n"})]),
        device([], address="127.0.0.12", result=130, resultText="Cancelled",
               state="not-reached")]),
    "diff": fleet("diff", {"session": "site.klx"}, [
        device([section("sharing", {"differences": [
            {"field": "sharedIF", "session": "eth1", "gateway": "eth0"}]})], differs=True)]),
    "rollout": fleet("rollout", {"package": "app.pkg", "slot": 3}, [
        device([section("package", {"slot": 3, "file": "app.pkg"}),
                section("applications", {"slot": 3, "name": "other 1.0"},
                        note="the slot names another package")],
               state="unconfirmed"),
        device([section("package", {"slot": 3, "file": "app.pkg"}),
                section("applications", {"slot": 3, "name": None})], mac=None)]),
    "state": {"schema": "kelmot/1", "command": "state", "address": "127.0.0.11",
              "mac": "00:90:E8:00:00:01", "result": 0, "resultText": "NoError",
              "state": STATE},
    "ensure": {"schema": "kelmot/1", "command": "ensure", "address": "127.0.0.11",
               "mac": "00:90:E8:00:00:01", "check": False, "writeOnly": "changed",
               "result": 0, "resultText": "NoError", "changed": True,
               "sections": ["sharing"], "unverified": ["modem"], "unconfirmed": [],
               "before": STATE,
               "after": dict(STATE, sharing={"natEnabled": True, "sharedIF": "eth0"}),
               "diff": [{"section": "sharing", "field": "sharedIF", "before": "eth1",
                         "after": "eth0"}]},
}


def changed(command, change):
    document = copy.deepcopy(VALID[command])
    change(document)
    return document


def without_schema(d):
    del d["schema"]


def first_member(name):
    def change(d):
        value = d.pop(name)
        rest = dict(d)
        d.clear()
        d.update(rest)
        d[name] = value
    return change


# (what, command, change, the path the fault is named at, a word of the message)
FAULTS = [
    ("no schema", "backup", without_schema, "$", "no \"schema\""),
    ("schema not first", "search", first_member("schema"), "$", "first member"),
    ("command not second", "diff", first_member("command"), "$", "second member"),
    ("another version", "apply", lambda d: d.update(schema="kelmot/2"), "$.schema", "kelmot/1"),
    ("unknown command", "search", lambda d: d.update(command="status"), "$.command", "no schema"),
    ("result as text", "backup", lambda d: d["devices"][0].update(result="0"),
     "$.devices[0].result", "integer"),
    ("resultText as a number", "rollout", lambda d: d["devices"][1].update(resultText=0),
     "$.devices[1].resultText", "string"),
    ("a member too many", "diff", lambda d: d["devices"][0].update(changed=True),
     "$.devices[0]", "changed"),
    ("a section another command has", "backup",
     lambda d: d["devices"][0]["sections"][1].update(section="package"),
     "$.devices[0].sections[1].section", "package"),
    ("data of a failed section", "backup",
     lambda d: d["devices"][1]["sections"][0].update(data={"mac": "00:90:E8:00:00:02"}),
     "$.devices[1].sections[0].data", "null"),
    ("bad address in the data", "backup",
     lambda d: d["devices"][0]["sections"][1]["data"].update(networkMask="255.255.0"),
     "$.devices[0].sections[1].data.networkMask", "does not match"),
    ("lower-case MAC", "search", lambda d: d["answers"][0].update(mac="00:90:e8:00:00:01"),
     "$.answers[0].mac", "does not match"),
    ("file text outside a dry run", "apply", lambda d: d.update(dryRun=False),
     "$.devices[0].sections[0].data", "not valid"),
    ("unfinished run with an exit status", "apply", lambda d: d.update(finished=False),
     "$.exitStatus", "null"),
    ("a state it does not print", "rollout", lambda d: d["devices"][0].update(state="finished"),
     "$.devices[0].state", "finished"),
    ("diff without differs", "diff", lambda d: d["devices"][0].pop("differs"),
     "$.devices[0]", "differs"),
    ("gateway without address or MAC", "rollout",
     lambda d: d["devices"][1].update(address=None), "$.devices[1]", ""),
    ("state without its sections on success", "state", lambda d: d.update(state=None),
     "$.state", "object"),
    ("state's interface unknown", "state",
     lambda d: d["state"]["network"].update(wlan0=ETH0), "$.state.network", "wlan0"),
    ("state's dial type unknown", "state",
     lambda d: d["state"]["dialtimes"].update(dialType="sometimes"),
     "$.state.dialtimes.dialType", "sometimes"),
    ("state prints a package file", "state",
     lambda d: d["state"]["applications"][0].update(file="/tmp/app.pkg"),
     "$.state.applications[0]", ""),
    ("state prints the modem accounts", "state",
     lambda d: d["state"].update(modem=[{"accountNum": 0}]), "$.state", ""),
    ("state's failure with a state", "state",
     lambda d: d.update(result=3, resultText="Timeout", cause="no answer"), "$.state", "null"),
    ("ensure's changed as text", "ensure", lambda d: d.update(changed="yes"),
     "$.changed", "boolean"),
    ("ensure's unknown write-only rule", "ensure", lambda d: d.update(writeOnly="never"),
     "$.writeOnly", "never"),
    ("ensure's before with a mistyped member", "ensure",
     lambda d: d["before"]["sharing"].update(natEnable=True), "$.before.sharing", "natEnable"),
    ("ensure shows a modem password", "ensure",
     lambda d: d["after"].update(modem=[{"accountNum": 0, "modemPassword": "s3cret"}]),
     "$.after.modem[0].modemPassword", "s3cret"),
    ("ensure's diff entry without its values", "ensure",
     lambda d: d["diff"][0].pop("before"), "$.diff[0]", "before"),
    ("ensure unchanged with nothing sent", "ensure",
     lambda d: d.update(sections=[]), "$.changed", "False"),
]


class SchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.checker = validate_json.Checker()

    def test_every_command_has_a_schema_and_a_valid_example(self):
        self.assertEqual(sorted(VALID), self.checker.commands())
        for command, document in VALID.items():
            with self.subTest(command=command):
                self.assertIsNone(self.checker.problem(document))
                # And as text, the way a captured document is read.
                self.assertEqual(document, self.checker.check_text(json.dumps(document)))

    def test_each_fault_is_named_at_its_path(self):
        for what, command, change, path, word in FAULTS:
            with self.subTest(what):
                problem = self.checker.problem(changed(command, change))
                self.assertIsNotNone(problem)
                self.assertTrue(problem.startswith(path + ": "), problem)
                self.assertIn(word, problem)

    def test_text_that_is_not_one_document_is_refused(self):
        text = json.dumps(VALID["search"])
        for what, bad in [("cut short", text[:-1]), ("two documents", text + text),
                          ("a member twice", text[:-1] + ', "answers": []}'),
                          ("a list", "[" + text + "]"), ("empty", "")]:
            with self.subTest(what):
                with self.assertRaises(AssertionError) as raised:
                    self.checker.check_text(bad, "run.json")
                self.assertTrue(str(raised.exception).startswith("run.json: $"),
                                str(raised.exception))

    def test_the_desired_document_takes_any_part_and_nothing_unknown(self):
        desired = {"$ref": "kelmot-state.schema.json#/$defs/desired"}
        validator = validate_json.jsonschema.Draft202012Validator(
            desired, resolver=validate_json.jsonschema.RefResolver(
                "https://kelmot.invalid/schemas/x.json", desired, store=self.checker.store))
        fine = [{}, {"sharing": {"sharedIF": "eth0"}},
                {"schema": "kelmot/1", "mac": "00:90:E8:00:00:01",
                 "applications": [{"pkgNum": 1, "file": "/tmp/app.pkg"}],
                 "modem": [{"accountNum": 0, "modemPassword": "s3cret"}]}]
        for document in fine:
            self.assertEqual([], list(validator.iter_errors(document)), document)
        for document in [{"sharing": {"sharedIf": "eth0"}}, {"network": {"eth0": {"ip": "1"}}},
                         {"schema": "kelmot/2"}, {"applications": [{"active": True}]}]:
            self.assertNotEqual([], list(validator.iter_errors(document)), document)


class CommandLineTest(unittest.TestCase):
    def run_main(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = validate_json.main(list(args))
        return status, out.getvalue()

    def test_names_the_file_and_path_and_requires_the_commands_given(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, document in [("a.json", VALID["search"]), ("b.json", VALID["diff"])]:
                with open(os.path.join(folder, name), "w") as f:
                    json.dump(document, f)
            self.assertEqual((0, "2 of 2 documents valid (diff 1, search 1)\n"),
                             self.run_main("--require", "search,diff", folder))

            status, out = self.run_main("--require", "search,rollout", folder)
            self.assertEqual(1, status)
            self.assertIn("no rollout document among " + folder, out)

            bad = os.path.join(folder, "c.json")
            with open(bad, "w") as f:
                json.dump(changed("backup", lambda d: d["devices"][0].update(mac="x")), f)
            status, out = self.run_main(folder)
            self.assertEqual(1, status)
            self.assertIn(bad + ": $.devices[0].mac: ", out)
            self.assertIn("2 of 3 documents valid", out)

            status, out = self.run_main("--require", "status", folder)
            self.assertEqual(2, status)


if __name__ == "__main__":
    if validate_json.jsonschema is None:
        print("python3-jsonschema is not installed (scripts/deps installs it)")
        sys.exit(77)
    unittest.main()
