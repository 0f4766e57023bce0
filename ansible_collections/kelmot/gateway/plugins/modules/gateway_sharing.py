#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_sharing
short_description: Set a DA7110 gateway's connection sharing
description:
  - Brings the gateway's connection sharing (NAT over one interface) to the given values
    with C(kelmotctl ensure); it is sent only when a field differs, then read back.
  - A field left out keeps what the gateway has.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
options:
  nat_enabled:
    description: Whether the gateway shares a connection at all.
    type: bool
  shared_if:
    description: The interface whose connection is shared (say C(eth0)).
    type: str
attributes:
  check_mode:
    support: full
    description: Reads the gateway and reports what would be sent, sending nothing.
  diff_mode:
    support: full
    description: Shows the sharing section as the gateway reported it and as read back.
'''

EXAMPLES = r'''
- name: Share eth0
  kelmot.gateway.gateway_sharing:
    gateway: "{{ address }}"
    nat_enabled: true
    shared_if: eth0
  delegate_to: localhost
'''

RETURN = r'''
before:
  description: The sharing section as the gateway reported it before the run.
  returned: always
  type: dict
  sample: {sharing: {natEnabled: true, sharedIF: eth1}}
after:
  description: The sharing section as read back after the run (in check mode, as predicted).
  returned: always
  type: dict
  sample: {sharing: {natEnabled: true, sharedIF: eth0}}
differences:
  description: One entry per field that differed.
  returned: always
  type: list
  elements: dict
  sample: [{section: sharing, field: sharedIF, before: eth1, after: eth0}]
sections:
  description: The sections sent (in check mode, that would be sent).
  returned: always
  type: list
  elements: str
  sample: [sharing]
mac:
  description: The gateway's MAC address.
  returned: always
  type: str
  sample: 00:90:E8:00:00:01
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec, pick)

FIELDS = (('nat_enabled', 'natEnabled'), ('shared_if', 'sharedIF'))


def main():
    module = AnsibleModule(
        argument_spec=gateway_argument_spec(
            nat_enabled=dict(type='bool'),
            shared_if=dict(type='str'),
        ),
        required_one_of=[('nat_enabled', 'shared_if')],
        supports_check_mode=True,
    )
    result = Kelmotctl(module).ensure({'sharing': pick(module.params, FIELDS)})
    module.exit_json(**result)


if __name__ == '__main__':
    main()
