#!/usr/bin/python3
"""The Ansible collection's cost against Ansible's own, and a fleet apply that sends nothing
against a diff, each on 100 emulated gateways on loopback, measured in one run.

    ansible_bench.py KELMOTCTL GWEMU SOURCE_DIR [--rounds N] [other arguments are ignored]

Prints "@figure" lines as scripts/bench reads them (name, value, baseline, ratio, target,
met; times in seconds, the best of the rounds):
- a play gathering gateway_info on 100 gateways with 16 forks against the same play running
  ansible.builtin.ping on the same hosts (target 1.5): how much the collection adds to
  Ansible's own cost per host;
- `kelmotctl apply SESSION --only-changed --jobs 16` of a session of the 100 gateways as
  they are against `kelmotctl diff SESSION --jobs 16` (target 1.2): an apply that finds
  nothing to send reads what diff reads and no more."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests',
                                'ansible'))
from emulated_site import Ansible, Site  # noqa: E402

GATEWAYS = 100
FORKS = 16
# Each gateway answers after 2 ms, as one across a site's network does, so the jobs overlap
# real waiting rather than only the two processes' work.
ANSWER_DELAY_MS = '2'


def figure(name, value, baseline, target):
    if value is None or baseline is None or baseline <= 0:
        print('@figure\t%s\t-\t-\t-\t<=%.2f\tno' % (name, target))
        return
    ratio = value / baseline
    print('@figure\t%s\t%.6g\t%.6g\t%.3f\t<=%.2f\t%s' % (name, value, baseline, ratio, target,
                                                          'yes' if ratio <= target else 'no'))


def best(rounds, runs):
    """The shortest wall time of each named run over `rounds` rounds, taken in turns so a
    slow spell of the machine falls on both; None for a run that failed."""
    times = dict((name, []) for name in runs)
    for _ in range(rounds):
        for name, run in runs.items():
            start = time.monotonic()
            ok = run()
            elapsed = time.monotonic() - start
            if not ok:
                times[name] = None
            elif times[name] is not None:
                times[name].append(elapsed)
            print('  %-28s %.3f s%s' % (name, elapsed, '' if ok else ' (failed)'), flush=True)
    return dict((name, min(t) if t else None) for name, t in times.items())


def play_of(path, task):
    with open(path, 'w') as f:
        f.write('- hosts: all\n'
                '  gather_facts: false\n'
                '  tasks:\n'
                '    - ' + task + '\n')
    return path


def main():
    kelmotctl, gwemu, source = (os.path.abspath(p) for p in sys.argv[1:4])
    rounds = 3
    if '--rounds' in sys.argv:
        rounds = int(sys.argv[sys.argv.index('--rounds') + 1])
    scratch = tempfile.mkdtemp(prefix='kelmot-ansible-bench-')
    site = Site(gwemu, kelmotctl, scratch, '127.0.70.1', GATEWAYS,
                extra=['--answer-delay', ANSWER_DELAY_MS])
    try:
        ansible = Ansible(scratch, source, forks=FORKS)
        inventory = os.path.join(scratch, 'gateways.yml')
        with open(inventory, 'w') as f:
            f.write('all:\n  vars:\n    ansible_connection: local\n'
                    '    ansible_python_interpreter: /usr/bin/python3\n  hosts:\n')
            for number in range(1, GATEWAYS + 1):
                f.write('    gw%d: {address: %s}\n' % (number, site.address(number)))
        ansible.env['ANSIBLE_INVENTORY_ENABLED'] = 'yaml'
        ping = play_of(os.path.join(scratch, 'ping.yml'), 'ansible.builtin.ping:')
        info = play_of(os.path.join(scratch, 'info.yml'),
                       'kelmot.gateway.gateway_info: {gateway: "{{ address }}", port: %d, '
                       'timeout: 5, kelmotctl_path: %s}' % (site.port, kelmotctl))

        def playbook(path):
            def run():
                done = ansible.run(['ansible-playbook', '-i', inventory, path], timeout=900)
                if done.returncode != 0:
                    sys.stderr.write(done.stdout[-2000:] + done.stderr[-2000:])
                return done.returncode == 0
            return run

        print('== a play on %d gateways, %d forks' % (GATEWAYS, FORKS), flush=True)
        plays = best(rounds, {'ansible.builtin.ping': playbook(ping),
                              'kelmot.gateway.gateway_info': playbook(info)})
        figure('ansible gateway_info vs ping (100 gw, 16 forks)',
               plays['kelmot.gateway.gateway_info'], plays['ansible.builtin.ping'], 1.5)

        session = os.path.join(scratch, 'site.klx')
        backup = site.kelmotctl('backup', '-o', session, '--jobs', '16', '--timeout', '5',
                                *[site.address(n) for n in range(1, GATEWAYS + 1)], timeout=300)
        if backup.returncode != 0:
            sys.stderr.write(backup.stderr)

        def fleet(*words):
            def run():
                done = site.kelmotctl(*(list(words) + [session, '--jobs', '16', '--timeout', '5']),
                                      timeout=300)
                if done.returncode != 0:
                    sys.stderr.write(done.stderr[-2000:])
                return done.returncode == 0
            return run

        print('== a session of %d unchanged gateways, 16 jobs' % GATEWAYS, flush=True)
        fleets = best(rounds * 2, {'diff': fleet('diff'),
                                   'apply --only-changed': fleet('apply', '--only-changed')})
        figure('apply --only-changed vs diff (100 gw unchanged, 16 jobs)',
               fleets['apply --only-changed'], fleets['diff'], 1.2)
    finally:
        site.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
