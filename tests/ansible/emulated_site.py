"""Emulated gateways and Ansible with a configuration of its own, for the collection's
tests and its benchmark: kelmot-gwemu on 127.0.x.y addresses and a port probed free, and
Debian's ansible programs that read nothing of ~/.ansible."""

import json
import os
import re
import socket
import subprocess
import tempfile
import time

ANSIBLE_BIN = '/usr/bin'


def mac_number(number):
    return '00:90:E8:00:00:%02X' % number


def address_after(base, offset):
    parts = [int(p) for p in base.split('.')]
    value = (parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]) + offset
    return '.'.join(str(value >> shift & 255) for shift in (24, 16, 8, 0))


def capturing_kelmotctl(kelmotctl, folder):
    """A program that runs kelmotctl as asked and keeps each JSON document it printed in
    `folder`, so a test can check every document the collection read."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, 'kelmotctl')
    with open(path, 'w') as f:
        f.write('#!/bin/sh\n'
                'out=$(mktemp "%s/doc.XXXXXX")\n'
                '"%s" "$@" >"$out"\n'
                'status=$?\n'
                'cat "$out"\n'
                'exit $status\n' % (folder, kelmotctl))
    os.chmod(path, 0o755)
    return path


def captured_documents(folder):
    """The JSON documents a capturing kelmotctl kept: (file, text) of each."""
    found = []
    for name in sorted(os.listdir(folder)):
        if name.startswith('doc.'):
            with open(os.path.join(folder, name)) as f:
                text = f.read()
            if text.lstrip().startswith('{'):
                found.append((name, text))
    return found


class Site(object):
    """kelmot-gwemu with `count` gateways from `base`, all on one probed-free port."""

    def __init__(self, gwemu, kelmotctl, scratch, base, count, silent=(), extra=()):
        self.kelmotctl_path = kelmotctl
        self.base, self.count = base, count
        self.log_path = os.path.join(scratch, 'emulator-%s.log' % base)
        state = tempfile.mkdtemp(dir=scratch)
        self.process = None
        for _ in range(3):
            probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            probe.bind((base, 0))
            self.port = probe.getsockname()[1]
            probe.close()
            argv = [gwemu, '--gateways', str(count), '--base-address', base,
                    '--config-port', str(self.port), '--discovery-port', '0', '--state', state]
            for number in silent:
                argv += ['--fault', mac_number(number) + ':silent']
            argv += list(extra)
            self.log = open(self.log_path, 'w+')
            self.process = subprocess.Popen(argv, stdout=self.log, stderr=subprocess.STDOUT)
            if self.wait_ready():
                return
            self.stop()
        with open(self.log_path) as f:
            raise RuntimeError('the emulator did not start: ' + f.read())

    def wait_ready(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            with open(self.log_path) as f:
                text = f.read()
            if '\nready\n' in '\n' + text:
                found = re.search(r'^listening discovery [\d.]+:(\d+)', text, re.MULTILINE)
                self.discovery_port = int(found.group(1))
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()

    def address(self, number):
        return address_after(self.base, number - 1)

    def requests(self, mac, what):
        """How many requests holding `what` (say "function=5:Reboot") the gateway received."""
        with open(self.log_path) as f:
            return sum(1 for line in f if line.startswith('request ' + mac) and what in line)

    def sends(self, mac):
        """How many requests the gateway received that were not readings."""
        with open(self.log_path) as f:
            return sum(1 for line in f
                       if line.startswith('request ' + mac) and 'function=0:Get-Data' not in line)

    def kelmotctl(self, *args, timeout=60):
        return subprocess.run([self.kelmotctl_path] + list(args) + ['--port', str(self.port)],
                              capture_output=True, text=True, timeout=timeout)

    def inventory(self, path, lines=('plugin: kelmot.gateway.kelmot',
                                      'search_addresses: [127.0.0.1]'), more=()):
        """An inventory configuration of the plugin pointed at this emulator's search."""
        with open(path, 'w') as f:
            for line in list(lines) + list(more):
                f.write(line + '\n')
            f.write('search_port: %d\nkelmotctl_path: %s\n' % (self.discovery_port,
                                                                  self.kelmotctl_path))
        return path


class Ansible(object):
    """Debian's ansible programs with a configuration of their own in `scratch`."""

    def __init__(self, scratch, collections, forks=20):
        self.scratch = scratch
        home = os.path.join(scratch, 'home')
        os.makedirs(home, exist_ok=True)
        self.config = os.path.join(scratch, 'ansible.cfg')
        with open(self.config, 'w') as f:
            f.write('[defaults]\n'
                    'host_key_checking = False\n'
                    'forks = %d\n'
                    'interpreter_python = /usr/bin/python3\n'
                    'retry_files_enabled = False\n'
                    'nocows = 1\n'
                    'task_timeout = 120\n'
                    'local_tmp = %s/local\n'
                    'remote_tmp = %s/remote\n'
                    '[inventory]\n'
                    'enable_plugins = kelmot.gateway.kelmot\n'
                    'unparsed_is_failed = True\n' % (forks, scratch, scratch))
        self.env = dict(os.environ)
        for name in list(self.env):
            if name.startswith('ANSIBLE_'):
                del self.env[name]
        self.env.update(ANSIBLE_CONFIG=self.config, HOME=home,
                        ANSIBLE_LOCAL_TEMP=os.path.join(scratch, 'local'),
                        ANSIBLE_COLLECTIONS_PATH=collections, ANSIBLE_NOCOLOR='1',
                        LC_ALL='C.UTF-8', LANG='C.UTF-8')

    def run(self, argv, timeout=300, **env):
        program = argv[0] if argv[0].startswith('/') else os.path.join(ANSIBLE_BIN, argv[0])
        environment = dict(self.env, **env)
        return subprocess.run([program] + list(argv[1:]), capture_output=True, text=True,
                              cwd=self.scratch, env=environment, timeout=timeout)

    def module(self, inventory, pattern, module, args, check=False, diff=False):
        """One ad-hoc module run; each host's result, as the ad-hoc output shows it."""
        argv = ['ansible', '-i', inventory, pattern, '-m', 'kelmot.gateway.' + module,
                '-a', json.dumps(args)]
        if check:
            argv.append('--check')
        if diff:
            argv.append('--diff')
        run = self.run(argv)
        hosts = {}
        for host, outcome, body in re.findall(r'^(\S+) \| ([A-Z]+)!? => (\{.*?\n\})',
                                              run.stdout, re.MULTILINE | re.DOTALL):
            hosts[host] = json.loads(body)
            hosts[host]['failed'] = outcome == 'FAILED'
        return hosts, run
