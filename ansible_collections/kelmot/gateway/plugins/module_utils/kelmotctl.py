# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)
"""The one way the modules reach a gateway: run kelmotctl on the controller and read the
JSON document it prints. Nothing here speaks the gateway protocol."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

SCHEMA = 'kelmot/1'

# The options of every module (documented in the kelmot.gateway.kelmotctl fragment).
GATEWAY_ARGS = dict(
    gateway=dict(type='str', required=True),
    port=dict(type='int'),
    timeout=dict(type='float'),
    deadline=dict(type='float'),
    kelmotctl_path=dict(type='path'),
)

# Modem passwords come back from kelmotctl as this mask, never in clear.
PASSWORD_MASK = '********'


def gateway_argument_spec(**options):
    """The common options with the module's own ones."""
    spec = dict(GATEWAY_ARGS)
    spec.update(options)
    return spec


def pick(values, names):
    """The members of a desired section: the given values under kelmotctl's field names.
    A value left out (None) keeps what the gateway has."""
    return dict((field, values[option]) for option, field in names if values.get(option) is not None)


def _seconds(value):
    return '%g' % value


class Kelmotctl(object):
    """kelmotctl for one module run, with the module's gateway options."""

    def __init__(self, module):
        self.module = module
        self.gateway = module.params['gateway']
        self.path = os.path.abspath(module.params.get('kelmotctl_path') or
                                    module.get_bin_path('kelmotctl', required=True))

    def gateway_options(self):
        params = self.module.params
        words = []
        if params.get('port') is not None:
            words += ['--port', str(params['port'])]
        if params.get('timeout') is not None:
            words += ['--timeout', _seconds(params['timeout'])]
        if params.get('deadline') is not None:
            words += ['--deadline', _seconds(params['deadline'])]
        return words

    def run(self, words, data=None):
        """Runs kelmotctl with `words` and the gateway options; `data` goes to its standard
        input, so nothing secret ever stands on a command line."""
        # In the module's own temporary folder: kelmotctl leaves the package status it
        # received as a file in its working directory, which is no business of the play's.
        return self.module.run_command([self.path] + words + self.gateway_options(), data=data,
                                       cwd=self.module.tmpdir)

    def document(self, words, data=None):
        """Runs kelmotctl and returns (exit status, its JSON document, its standard error)."""
        rc, out, err = self.run(words, data)
        try:
            doc = json.loads(out)
        except ValueError:
            doc = None
        if not isinstance(doc, dict):
            # kelmotctl refused before reaching the gateway (a usage error, a desired
            # document it cannot take): its own message says why.
            why = err.strip() if rc != 0 and err.strip() else \
                'kelmotctl printed no JSON document (exit status %d)' % rc
            self.module.fail_json(msg='%s: %s' % (self.gateway, why), rc=rc, stderr=err,
                                  changed=False)
        if doc.get('schema') != SCHEMA:
            self.module.fail_json(msg='%s: kelmotctl prints schema %r, this collection reads %s'
                                  % (self.gateway, doc.get('schema'), SCHEMA), rc=rc)
        return rc, doc, err

    def fail(self, rc, doc, err, **extra):
        """Fails the task with the gateway's status name and kelmotctl's cause text."""
        result = doc.get('result')
        status = doc.get('resultText') if result not in (None, 0) else None
        cause = doc.get('cause')
        if not cause and doc.get('unconfirmed'):
            cause = 'still differs after the run: ' + ', '.join(doc['unconfirmed'])
        if not status and not cause:
            cause = err.strip() or 'kelmotctl exit status %d' % rc
        msg = ': '.join(part for part in (self.gateway, status, cause) if part)
        self.module.fail_json(msg=msg, rc=rc, result=result, result_text=doc.get('resultText'),
                              cause=cause, mac=doc.get('mac'), stderr=err, **extra)

    def state(self):
        """The gateway's whole readable configuration (the "state" member)."""
        rc, doc, err = self.document(['state', self.gateway])
        if rc != 0 or doc.get('result') not in (None, 0):
            self.fail(rc, doc, err, changed=False)
        return doc

    def ensure(self, desired, write_only=None):
        """Brings the gateway to `desired` (a partial desired document) and returns the
        module's result; in check mode kelmotctl only says what it would send."""
        words = ['ensure', self.gateway, '-']
        if self.module.check_mode:
            words.append('--check')
        if write_only:
            words += ['--write-only', write_only]
        rc, doc, err = self.document(words, data=json.dumps(desired))
        result = dict(
            changed=bool(doc.get('changed')),
            mac=doc.get('mac'),
            before=doc.get('before'),
            after=doc.get('after'),
            sections=doc.get('sections', []),
            unverified=doc.get('unverified', []),
            unconfirmed=doc.get('unconfirmed', []),
            differences=doc.get('diff', []),
        )
        if rc != 0 or doc.get('result') not in (None, 0):
            self.fail(rc, doc, err, **result)
        if self.module._diff:
            after = 'predicted' if self.module.check_mode else 'read back'
            result['diff'] = dict(before=doc.get('before') or {}, after=doc.get('after') or {},
                                  before_header='%s (gateway)' % self.gateway,
                                  after_header='%s (%s)' % (self.gateway, after))
        return result

    def command(self, words):
        """A gateway command that prints no document (reboot): its status from the
        "error N: STATUS" line kelmotctl writes on failure."""
        rc, out, err = self.run([self.gateway] + words)
        if rc != 0:
            found = re.search(r'^error (\d+): (.*)$', err, re.MULTILINE)
            status = found.group(2).strip() if found else None
            cause = (err[:found.start()] + err[found.end():] if found else err).strip() or None
            msg = ': '.join(part for part in (self.gateway, status, cause) if part)
            self.module.fail_json(msg=msg or '%s: kelmotctl exit status %d' % (self.gateway, rc),
                                  rc=rc, result=int(found.group(1)) if found else None,
                                  result_text=status, cause=cause, stderr=err, changed=False)
        return out
