#!/usr/bin/python3
"""The kelmot.gateway collection driven by Debian's ansible-core against emulated gateways on
loopback, with a private Ansible configuration so nothing depends on ~/.ansible.

    collection_test.py KELMOTCTL GWEMU SOURCE_DIR [unittest arguments, e.g. a class name]

Every program started here has a time limit; every emulator binds 127.0.x.y addresses of
its own class and a port probed free, so the classes may run at the same time."""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from emulated_site import Ansible, Site, captured_documents, capturing_kelmotctl, mac_number

KELMOTCTL = GWEMU = SOURCE = None
MODULES = ('gateway_info', 'gateway_network', 'gateway_sharing', 'gateway_dialtimes',
           'gateway_modem', 'gateway_package', 'gateway_reboot')
SILENT_STATUS = 'Timout expired'


def schema_checker():
    """The repository's checker of kelmotctl's JSON documents against their schemas."""
    sys.path.insert(0, os.path.join(SOURCE, 'tests', 'schema'))
    import validate_json
    return validate_json.Checker()


def check_captured(testcase, folder, commands):
    """Every document kelmotctl printed for the collection is valid against its schema,
    and some came from each of `commands`."""
    checker = schema_checker()
    seen = set()
    for name, text in captured_documents(folder):
        seen.add(checker.check_text(text, name)['command'])
    testcase.assertLessEqual(set(commands), seen)


def recap(output):
    """PLAY RECAP of the default callback: host -> {ok, changed, failed, ...}."""
    counts = {}
    for host, fields in re.findall(r'^(\S+)\s+: (ok=.*)$', output, re.MULTILINE):
        counts[host] = dict((k, int(v)) for k, v in re.findall(r'(\w+)=(\d+)', fields))
    return counts


def failures(output):
    """fatal: [HOST]: FAILED! => {...} lines of the default callback: host -> message."""
    found = {}
    for host, body in re.findall(r'^fatal: \[([^\]]+)\]: FAILED! => (\{.*\})$', output,
                                 re.MULTILINE):
        found[host] = json.loads(body)['msg']
    return found


def worked_example(path, heading):
    """The worked example under `heading` of the README: its inventory file and commands."""
    with open(path) as f:
        text = f.read()
    section = text.split('## ' + heading, 1)[1].split('\n## ', 1)[0]
    block = re.search(r'\n((?:    .*\n|\n)+)', section.split('site.kelmot.yml', 1)[1]).group(1)
    lines = [line[4:] for line in block.splitlines() if line.strip()]
    inventory = [line for line in lines if not line.startswith('ansible')]
    commands = [line for line in lines if line.startswith('ansible')]
    return inventory, commands


class WorkedExampleTest(unittest.TestCase):
    """The README's worked example, run as written against 20 gateways, 2 of them silent."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='kelmot-ansible-')
        # Every kelmotctl the example runs (the inventory's search, the modules' state and
        # ensure) goes through a capturing one, so its documents are checked below.
        self.captured = os.path.join(self.scratch, 'captured')
        kelmotctl = capturing_kelmotctl(KELMOTCTL, self.captured)
        self.site = Site(GWEMU, kelmotctl, self.scratch, '127.0.62.1', 20, silent=(19, 20))
        self.ansible = Ansible(self.scratch, SOURCE)

    def tearDown(self):
        self.site.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_readme_example_changes_then_reports_nothing_changed(self):
        readme = os.path.join(SOURCE, 'README.md')
        inventory_lines, commands = worked_example(readme, 'Running fleets with Ansible')
        self.assertEqual([c.split()[0] for c in commands],
                         ['ansible-inventory', 'ansible-playbook', 'ansible-playbook',
                          'ansible-playbook'])
        with open(os.path.join(SOURCE, 'docs', 'man', 'kelmotctl.1')) as f:
            man = f.read().replace('\\-', '-')
        for line in inventory_lines + commands:
            self.assertIn(line, man, 'the man page shows the README example')

        self.site.inventory(os.path.join(self.scratch, 'site.kelmot.yml'), inventory_lines)
        live = [self.site.address(n) for n in range(1, 19)]
        silent = [self.site.address(n) for n in (19, 20)]
        session = os.path.join(self.scratch, 'before.klx')
        backup = self.site.kelmotctl('backup', '-o', session, '--timeout', '2', *live)
        self.assertEqual(backup.returncode, 0, backup.stderr)
        extra = ['-e', 'kelmot_port=%d' % self.site.port, '-e', 'kelmot_timeout=1',
                 '-e', 'kelmotctl_path=' + self.site.kelmotctl_path]

        graph = self.ansible.run(shlex.split(commands[0]))
        self.assertEqual(graph.returncode, 0, graph.stderr)
        self.assertEqual(sorted(re.findall(r'\|--(127\.[\d.]+)', graph.stdout.split('@kelmot_gateways:')[1].split('@')[0])),
                         sorted(live + silent))

        with self.subTest('check and diff: what would change, nothing sent'):
            self.assertIn('--check', commands[1])
            run = self.ansible.run(shlex.split(commands[1]) + extra)
            counts = recap(run.stdout)
            self.assertEqual(sorted(counts), sorted(live + silent), run.stdout + run.stderr)
            for host in live:
                self.assertEqual((counts[host]['changed'], counts[host]['failed']), (2, 0), host)
            for line in (r'-\s+"sharedIF": "lo"', r'\+\s+"sharedIF": "eth0"',
                         r'-\s+"start": 120', r'\+\s+"start": 1380'):
                self.assertEqual(len(re.findall('^' + line + '$', run.stdout, re.MULTILINE)),
                                 len(live), line)
            unchanged = self.site.kelmotctl('diff', session, '--timeout', '2')
            self.assertEqual(unchanged.returncode, 0, unchanged.stdout + unchanged.stderr)

        for number, expected_changed in ((2, 2), (3, 0)):
            with self.subTest('run', run=number - 1):
                run = self.ansible.run(shlex.split(commands[number]) + extra)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                counts = recap(run.stdout)
                for host in live:
                    self.assertEqual((counts[host]['changed'], counts[host]['failed']),
                                     (expected_changed, 0), host)
                failed = failures(run.stdout)
                self.assertEqual(sorted(failed), sorted(silent))
                for host in silent:
                    self.assertEqual(counts[host]['failed'], 1)
                    self.assertTrue(failed[host].startswith('%s: %s: ' % (host, SILENT_STATUS)),
                                    failed[host])
        playbooks = os.path.join(SOURCE, 'ansible_collections', 'kelmot', 'gateway', 'playbooks')
        for folder in (playbooks, self.scratch):
            self.assertNotIn('pkgStatus.output', os.listdir(folder), 'a play leaves no files')
        changed = self.site.kelmotctl('diff', session, '--timeout', '2')
        self.assertEqual(changed.returncode, 1, 'the run left the gateways changed')
        state = self.site.kelmotctl('state', live[0], '--timeout', '2')
        document = schema_checker().check_text(state.stdout, 'kelmotctl state')
        check_captured(self, self.captured, ('search', 'state', 'ensure'))
        self.assertEqual(document['state']['sharing']['sharedIF'], 'eth0')
        self.assertEqual(document['state']['dialtimes']['intervals'],
                         [{'start': 1380, 'duration': 120}])


class ModulesTest(unittest.TestCase):
    """Each module on its own, run ad hoc against four gateways, the fourth silent."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='kelmot-ansible-')
        cls.captured = os.path.join(cls.scratch, 'captured')
        cls.site = Site(GWEMU, capturing_kelmotctl(KELMOTCTL, cls.captured), cls.scratch,
                        '127.0.63.1', 4, silent=(4,))
        cls.ansible = Ansible(cls.scratch, SOURCE)
        cls.inventory = cls.site.inventory(os.path.join(cls.scratch, 'm.kelmot.yml'))

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def run_module(self, number, module, args, **flags):
        host = self.site.address(number)
        args = dict(args, gateway=host, port=self.site.port, timeout=1,
                    kelmotctl_path=self.site.kelmotctl_path)
        hosts, run = self.ansible.module(self.inventory, host, module, args, **flags)
        self.assertIn(host, hosts, run.stdout + run.stderr)
        # What kelmotctl printed for this run holds to its schema.
        documents = captured_documents(self.captured)
        for name, _ in documents:
            os.unlink(os.path.join(self.captured, name))
        checker = schema_checker()
        for name, text in documents:
            checker.check_text(text, '%s %s: kelmotctl document' % (module, name))
        return hosts[host], run

    def test_reboot_sends_only_outside_check_mode(self):
        mac = mac_number(3)
        result, _ = self.run_module(3, 'gateway_reboot', {}, check=True)
        self.assertTrue(result['changed'])
        self.assertEqual(self.site.requests(mac, ':Reboot'), 0)
        result, _ = self.run_module(3, 'gateway_reboot', {})
        self.assertTrue(result['changed'])
        self.assertEqual(self.site.requests(mac, ':Reboot'), 1)
        result, _ = self.run_module(4, 'gateway_reboot', {})
        self.assertTrue(result.get('failed'))
        self.assertEqual(result['msg'], '%s: %s' % (self.site.address(4), SILENT_STATUS))

    def test_info_gathers_the_gateway_state(self):
        result, _ = self.run_module(2, 'gateway_info', {})
        self.assertFalse(result['changed'])
        self.assertEqual(result['mac'], mac_number(2))
        self.assertEqual(result['gathered']['network']['eth0']['networkIP'], self.site.address(2))
        self.assertNotIn('modem', result['gathered'])
        result, _ = self.run_module(4, 'gateway_info', {})
        self.assertTrue(result['msg'].startswith('%s: %s: ' % (self.site.address(4), SILENT_STATUS)),
                        result['msg'])

    def test_package_is_uploaded_once_and_confirmed(self):
        package = os.path.join(self.scratch, 'meter.pkg')
        with open(package, 'w') as f:
            f.write('package bytes\n')
        mac = mac_number(2)
        checked, _ = self.run_module(2, 'gateway_package', {'slot': 4, 'file': package}, check=True)
        self.assertTrue(checked['changed'])
        self.assertEqual(self.site.sends(mac), 0)
        first, _ = self.run_module(2, 'gateway_package', {'slot': 4, 'file': package})
        self.assertTrue(first['changed'], first)
        sent = self.site.requests(mac, 'meter.pkg')
        self.assertGreater(sent, 0)
        status = self.site.kelmotctl(self.site.address(2), 'pkg-status', '--timeout', '2')
        self.assertRegex(status.stdout, r'pkgNum=4 active=\w+ name=meter\.pkg')
        again, _ = self.run_module(2, 'gateway_package', {'slot': 4, 'file': package})
        self.assertFalse(again['changed'], again)
        self.assertEqual(self.site.requests(mac, 'meter.pkg'), sent)

    def test_sharing_check_and_diff_send_nothing(self):
        result, run = self.run_module(1, 'gateway_sharing', {'shared_if': 'eth1'}, check=True,
                                      diff=True)
        self.assertTrue(result['changed'])
        self.assertEqual(result['before']['sharing']['sharedIF'], 'lo')
        self.assertEqual(result['after']['sharing']['sharedIF'], 'eth1')
        self.assertEqual(result['sections'], ['sharing'])
        self.assertRegex(run.stdout, r'(?m)^-\s+"sharedIF": "lo"$')
        self.assertRegex(run.stdout, r'(?m)^\+\s+"sharedIF": "eth1"$')
        self.assertIn(('sharing', 'sharedIF', 'eth1'),
                      [(d['section'], d['field'], d['after']) for d in result['differences']])
        sharing = self.site.kelmotctl(self.site.address(1), 'get-sharing', '--timeout', '2')
        self.assertIn('sharedIF=lo', sharing.stdout)

    def test_network_with_the_gateways_own_values_is_unchanged(self):
        address = self.site.address(2)
        result, _ = self.run_module(2, 'gateway_network', {
            'config_type': 'static', 'network_ip': address, 'network_mask': '255.0.0.0',
            'network_gateway': '127.0.0.1'})
        self.assertFalse(result['changed'], result)
        self.assertEqual(result['sections'], [])

    def test_a_refused_document_fails_with_kelmotctls_reason(self):
        mac = mac_number(2)
        before = self.site.sends(mac)
        result, _ = self.run_module(2, 'gateway_modem', {'accounts': [
            {'account_num': 7, 'account_type': 'POTS', 'number': '1234'}]})
        self.assertTrue(result['failed'])
        self.assertTrue(result['msg'].startswith(self.site.address(2) + ': kelmotctl: '),
                        result['msg'])
        self.assertIn('modem[0].accountNum: 7 is outside 0 to 3', result['msg'])
        self.assertEqual(result['rc'], 66)
        self.assertEqual(self.site.sends(mac), before)

    def test_modem_follows_the_write_only_rule_and_hides_the_password(self):
        secret = 'Hunter2-secret'
        accounts = [{'account_num': 0, 'account_type': 'GPRS', 'apn': 'internet',
                     'username': 'meter', 'password': secret}]
        cases = (('changed', False, ['modem'], False), ('always', True, [], True))
        mac = mac_number(1)
        for rule, changed, unverified, sends in cases:
            with self.subTest(write_only=rule):
                before = self.site.sends(mac)
                result, run = self.run_module(1, 'gateway_modem',
                                              {'accounts': accounts, 'write_only': rule})
                self.assertEqual(result['changed'], changed, result)
                self.assertEqual(result['unverified'], unverified)
                self.assertNotIn(secret, run.stdout + run.stderr)
                self.assertEqual(self.site.sends(mac) > before, sends)

    def test_arguments_are_checked_before_kelmotctl_runs(self):
        result, _ = self.run_module(1, 'gateway_dialtimes', {'intervals': [{'start': 60}]})
        self.assertTrue(result.get('failed'))
        self.assertIn('duration', result['msg'])


class InventoryTest(unittest.TestCase):
    """The inventory plugin lists what one search finds."""

    def test_hosts_and_groups_are_the_search_answers(self):
        scratch = tempfile.mkdtemp(prefix='kelmot-ansible-')
        site = Site(GWEMU, KELMOTCTL, scratch, '127.0.64.1', 4, extra=['--add-type', 'VU4511'])
        try:
            ansible = Ansible(scratch, SOURCE)
            search = subprocess.run([KELMOTCTL, 'search', '--json', '--address', '127.0.0.1',
                                     '--port', str(site.discovery_port), '--seconds', '1'],
                                    capture_output=True, text=True, timeout=30)
            answers = schema_checker().check_text(search.stdout, 'kelmotctl search')['answers']
            accepted = dict((a['address'], a) for a in answers if a['accepted'])
            self.assertEqual(len(accepted), 4)
            cases = (
                ('address', [], sorted(accepted)),
                ('mac', [], sorted(a['mac'] for a in accepted.values())),
                ('address', ['include_refused: true'], sorted(a['address'] for a in answers)),
            )
            for naming, more, names in cases:
                with self.subTest(host_name=naming, more=more):
                    path = site.inventory(os.path.join(scratch, 'i.kelmot.yml'),
                                          more=['search_seconds: 1', 'host_name: ' + naming] + more)
                    run = ansible.run(['ansible-inventory', '-i', path, '--list'])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    listed = json.loads(run.stdout)
                    self.assertEqual(sorted(listed['kelmot_gateways']['hosts']), names)
                    hostvars = listed['_meta']['hostvars']
                    for name in names:
                        answer = [a for a in answers if name in (a['address'], a['mac'])][0]
                        self.assertEqual(hostvars[name]['address'], answer['address'])
                        self.assertEqual(hostvars[name]['ansible_host'], answer['address'])
                        self.assertEqual(hostvars[name]['mac'], answer['mac'])
                        self.assertEqual(hostvars[name]['ansible_connection'], 'local')
                        self.assertIn(name, listed['type_' + answer['type']]['hosts'])
                        self.assertIn(name, listed['interface_' + answer['interface']]['hosts'])
        finally:
            site.stop()
            shutil.rmtree(scratch, ignore_errors=True)

    def test_a_failed_search_fails_the_inventory(self):
        scratch = tempfile.mkdtemp(prefix='kelmot-ansible-')
        try:
            ansible = Ansible(scratch, SOURCE)
            path = os.path.join(scratch, 'bad.kelmot.yml')
            with open(path, 'w') as f:
                f.write('plugin: kelmot.gateway.kelmot\nsearch_addresses: [not-an-address]\n'
                        'kelmotctl_path: %s\n' % KELMOTCTL)
            run = ansible.run(['ansible-inventory', '-i', path, '--list'])
            self.assertNotEqual(run.returncode, 0)
            message = ' '.join(run.stderr.split())
            self.assertIn('kelmotctl search failed (exit status 64)', message)
            self.assertIn("'not-an-address' is neither an IPv4 address", message)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


class DocumentationTest(unittest.TestCase):
    """ansible-doc renders every module and the inventory plugin; the collection builds."""

    def test_every_plugin_renders_and_the_collection_builds(self):
        scratch = tempfile.mkdtemp(prefix='kelmot-ansible-')
        try:
            ansible = Ansible(scratch, SOURCE)
            folder = os.path.join(SOURCE, 'ansible_collections', 'kelmot', 'gateway', 'plugins')
            present = sorted(n[:-3] for n in os.listdir(os.path.join(folder, 'modules'))
                             if n.endswith('.py'))
            self.assertEqual(present, sorted(MODULES))
            for module in MODULES:
                with self.subTest(module=module):
                    run = ansible.run(['ansible-doc', 'kelmot.gateway.' + module])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertIn('> KELMOT.GATEWAY.' + module.upper(), run.stdout)
                    self.assertIn('EXAMPLES:', run.stdout)
                    self.assertIn('kelmotctl_path', run.stdout)
                    self.assertEqual(run.stderr.strip(), '')
            run = ansible.run(['ansible-doc', '-t', 'inventory', 'kelmot.gateway.kelmot'])
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn('search_addresses', run.stdout)
            listed = ansible.run(['ansible-doc', '-l', 'kelmot.gateway'])
            for module in MODULES:
                self.assertIn('kelmot.gateway.' + module, listed.stdout)
            collection = os.path.join(SOURCE, 'ansible_collections', 'kelmot', 'gateway')
            build = ansible.run(['ansible-galaxy', 'collection', 'build', '--output-path', scratch,
                                 collection])
            self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
            with open(os.path.join(collection, 'galaxy.yml')) as f:
                version = re.search(r'^version: (\S+)$', f.read(), re.MULTILINE).group(1)
            self.assertTrue(os.path.exists(os.path.join(scratch, 'kelmot-gateway-%s.tar.gz' % version)))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    KELMOTCTL, GWEMU, SOURCE = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
