#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_modem
short_description: Send a DA7110 gateway's modem accounts
description:
  - Sends the gateway's modem accounts (GPRS or dial-up) with C(kelmotctl ensure).
  - A gateway cannot report its modem accounts back, so nothing here can be compared with
    the gateway. Whether they are sent follows the write-only rule chosen by I(write_only),
    the way resource modules treat write-only fields such as passwords.
  - Passwords are never logged and never returned; kelmotctl itself prints C(********) for a
    non-empty one.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
options:
  accounts:
    description: The modem accounts to send.
    type: list
    elements: dict
    required: true
    suboptions:
      account_num:
        description: The account's number on the gateway (0 is the first).
        type: int
        required: true
      account_type:
        description: C(GPRS) for a mobile data account, C(POTS) for a dial-up line.
        type: str
        choices: [GPRS, POTS]
      apn:
        description: The access point name (GPRS).
        type: str
      number:
        description: The number dialled (POTS).
        type: str
      username:
        description: The account's user name.
        type: str
      password:
        description: The account's password. Never logged, never returned.
        type: str
      advanced:
        description: Whether the custom AT command and prompts below are used.
        type: bool
      test_dialtone:
        description: Wait for a dial tone before dialling.
        type: bool
      test_busy:
        description: Detect a busy line.
        type: bool
      test_carrier:
        description: Detect the carrier.
        type: bool
      use_pulse_dial:
        description: Dial with pulses instead of tones.
        type: bool
      cust_at_cmd:
        description: A custom AT command sent to the modem.
        type: str
      cust_at_response:
        description: The answer expected to the custom AT command.
        type: str
      cust_uname_prompt:
        description: The prompt before the user name.
        type: str
      cust_password_prompt:
        description: The prompt before the password.
        type: str
  write_only:
    description:
      - The rule for fields the gateway cannot report back (kelmotctl C(--write-only)).
      - C(changed) sends the modem accounts only when another field of the same section
        differs. No field of the modem section can be read, so with C(changed) the accounts
        are B(never sent); the task reports C(ok), and C(modem) is listed in I(unverified).
        Use it to declare the accounts without touching the gateways on every run.
      - C(always) sends the accounts on every run and reports the task C(changed) every
        time, since what the gateway holds cannot be confirmed. Use it to roll out new
        accounts or passwords (say, in a play or tag of its own).
      - Accounts without an access point (I(apn)) or a number are never sent, under either
        rule; the task then lists C(modem) in I(unverified).
    type: str
    choices: [always, changed]
    default: changed
attributes:
  check_mode:
    support: full
    description: Reports what would be sent under I(write_only), sending nothing.
  diff_mode:
    support: partial
    description: The accounts cannot be read back, so before and after hold no modem section.
'''

EXAMPLES = r'''
- name: Roll out a new GPRS password (sent, reported changed)
  kelmot.gateway.gateway_modem:
    gateway: "{{ address }}"
    write_only: always
    accounts:
      - account_num: 0
        account_type: GPRS
        apn: internet
        username: meter
        password: "{{ vault_gprs_password }}"
  delegate_to: localhost

- name: Declare the accounts without sending them (never changed)
  kelmot.gateway.gateway_modem:
    gateway: "{{ address }}"
    accounts:
      - {account_num: 0, account_type: GPRS, apn: internet}
  delegate_to: localhost
'''

RETURN = r'''
sections:
  description: The sections sent (in check mode, that would be sent); C(modem) under I(write_only=always).
  returned: always
  type: list
  elements: str
  sample: [modem]
unverified:
  description: The write-only sections neither sent nor confirmed; C(modem) under I(write_only=changed).
  returned: always
  type: list
  elements: str
  sample: [modem]
before:
  description: What the gateway reported of the managed sections (no modem section can be read).
  returned: always
  type: dict
  sample: {}
after:
  description: The same after the run.
  returned: always
  type: dict
  sample: {}
differences:
  description: One entry per field that differed.
  returned: always
  type: list
  elements: dict
  sample: []
mac:
  description: The gateway's MAC address.
  returned: always
  type: str
  sample: 00:90:E8:00:00:01
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec, pick)

FIELDS = (
    ('account_num', 'accountNum'), ('account_type', 'accountType'), ('apn', 'modemAPN'),
    ('number', 'modemNumber'), ('username', 'modemUsername'), ('password', 'modemPassword'),
    ('advanced', 'advanced'), ('test_dialtone', 'testDialtone'), ('test_busy', 'testBusy'),
    ('test_carrier', 'testCarrier'), ('use_pulse_dial', 'usePulseDial'),
    ('cust_at_cmd', 'custATCmd'), ('cust_at_response', 'custATResponse'),
    ('cust_uname_prompt', 'custUnamePrompt'), ('cust_password_prompt', 'custPasswordPrompt'),
)


def main():
    module = AnsibleModule(
        argument_spec=gateway_argument_spec(
            accounts=dict(type='list', elements='dict', required=True, options=dict(
                account_num=dict(type='int', required=True),
                account_type=dict(type='str', choices=['GPRS', 'POTS']),
                apn=dict(type='str'),
                number=dict(type='str'),
                username=dict(type='str'),
                password=dict(type='str', no_log=True),
                advanced=dict(type='bool'),
                test_dialtone=dict(type='bool'),
                test_busy=dict(type='bool'),
                test_carrier=dict(type='bool'),
                use_pulse_dial=dict(type='bool'),
                cust_at_cmd=dict(type='str'),
                cust_at_response=dict(type='str'),
                cust_uname_prompt=dict(type='str'),
                cust_password_prompt=dict(type='str'),
            )),
            write_only=dict(type='str', choices=['always', 'changed'], default='changed'),
        ),
        supports_check_mode=True,
    )
    desired = {'modem': [pick(account, FIELDS) for account in module.params['accounts']]}
    result = Kelmotctl(module).ensure(desired, write_only=module.params['write_only'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
