#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_reboot
short_description: Reboot a DA7110 gateway
description:
  - Asks the gateway to reboot with C(kelmotctl GATEWAY reboot). The task returns once the
    gateway has taken the request; it does not wait for the gateway to come back.
  - Always reports C(changed).
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
attributes:
  check_mode:
    support: full
    description: Sends nothing and reports C(changed), as the real run would.
  diff_mode:
    support: none
    description: A reboot has no before and after.
'''

EXAMPLES = r'''
- name: Reboot the gateways whose configuration changed
  kelmot.gateway.gateway_reboot:
    gateway: "{{ address }}"
    timeout: 5
  delegate_to: localhost
  when: configuration is changed
'''

RETURN = r'''
msg:
  description: On failure, the gateway's address and the status name of the failed exchange.
  returned: failure
  type: str
  sample: "127.0.0.11: Timout expired"
result:
  description: On failure, the status code of the failed exchange.
  returned: failure
  type: int
  sample: 4
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec)


def main():
    module = AnsibleModule(argument_spec=gateway_argument_spec(), supports_check_mode=True)
    if not module.check_mode:
        Kelmotctl(module).command(['reboot'])
    module.exit_json(changed=True)


if __name__ == '__main__':
    main()
