#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_dialtimes
short_description: Set a DA7110 gateway's dial schedule
description:
  - Brings the gateway's dial schedule (when its modem connects) to the given values with
    C(kelmotctl ensure); it is sent only when a field differs, then read back.
  - A field left out keeps what the gateway has; I(intervals), when given, replaces the
    whole list.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
options:
  dial_type:
    description:
      - C(interval) dials in the given intervals, C(always) keeps the connection up.
    type: str
    choices: [interval, always]
  on_boot_dial:
    description: Minutes the connection stays up after the gateway starts.
    type: int
  intervals:
    description: The dial intervals.
    type: list
    elements: dict
    suboptions:
      start:
        description: Start in minutes after 00:00 UTC (0 to 1439).
        type: int
        required: true
      duration:
        description: Length in minutes.
        type: int
        required: true
attributes:
  check_mode:
    support: full
    description: Reads the gateway and reports what would be sent, sending nothing.
  diff_mode:
    support: full
    description: Shows the dial schedule as the gateway reported it and as read back.
'''

EXAMPLES = r'''
- name: Dial at 23:00 UTC for two hours, and for 15 minutes after a start
  kelmot.gateway.gateway_dialtimes:
    gateway: "{{ address }}"
    dial_type: interval
    on_boot_dial: 15
    intervals:
      - {start: 1380, duration: 120}
  delegate_to: localhost
'''

RETURN = r'''
before:
  description: The dial schedule as the gateway reported it before the run.
  returned: always
  type: dict
  sample: {dialtimes: {dialType: interval, onBootDial: 15, intervals: [{start: 200, duration: 30}]}}
after:
  description: The dial schedule as read back after the run (in check mode, as predicted).
  returned: always
  type: dict
  sample: {dialtimes: {dialType: interval, onBootDial: 15, intervals: [{start: 1380, duration: 120}]}}
differences:
  description: One entry per field that differed.
  returned: always
  type: list
  elements: dict
  sample: [{section: dialtimes, field: intervals, before: "200+30", after: "1380+120"}]
sections:
  description: The sections sent (in check mode, that would be sent).
  returned: always
  type: list
  elements: str
  sample: [dialtimes]
mac:
  description: The gateway's MAC address.
  returned: always
  type: str
  sample: 00:90:E8:00:00:01
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec, pick)

FIELDS = (('dial_type', 'dialType'), ('on_boot_dial', 'onBootDial'), ('intervals', 'intervals'))


def main():
    module = AnsibleModule(
        argument_spec=gateway_argument_spec(
            dial_type=dict(type='str', choices=['interval', 'always']),
            on_boot_dial=dict(type='int'),
            intervals=dict(type='list', elements='dict', options=dict(
                start=dict(type='int', required=True),
                duration=dict(type='int', required=True),
            )),
        ),
        required_one_of=[('dial_type', 'on_boot_dial', 'intervals')],
        supports_check_mode=True,
    )
    result = Kelmotctl(module).ensure({'dialtimes': pick(module.params, FIELDS)})
    module.exit_json(**result)


if __name__ == '__main__':
    main()
