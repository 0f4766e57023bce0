#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_info
short_description: Gather a DA7110 gateway's configuration
description:
  - Reads the whole readable configuration of one gateway with C(kelmotctl state),
    that is interfaces' addressing, connection sharing, dial schedule and package slots.
  - Modem accounts cannot be read back from a gateway, so they never appear here.
  - Changes nothing on the gateway; check mode runs it as usual.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
attributes:
  check_mode:
    support: full
    description: Reads only, so it runs in check mode as well.
  diff_mode:
    support: none
    description: Reports no difference.
'''

EXAMPLES = r'''
- name: Read every gateway's configuration
  kelmot.gateway.gateway_info:
    gateway: "{{ address }}"
    timeout: 2
  register: gateway

- name: Show the dial schedule
  ansible.builtin.debug:
    var: gateway.gathered.dialtimes
'''

RETURN = r'''
gathered:
  description:
    - The gateway's configuration as a desired-state document, the form the other modules'
      I(before) and I(after) take; C(network) is keyed by interface.
  returned: success
  type: dict
  sample:
    network:
      eth0: {configType: STATIC, networkIP: 10.0.0.5, networkMask: 255.255.255.0, networkGateway: 10.0.0.1}
    sharing: {natEnabled: true, sharedIF: eth0}
    dialtimes: {dialType: interval, onBootDial: 15, intervals: [{start: 1380, duration: 120}]}
    applications: [{pkgNum: 1, active: true, name: dialer 1.9.0}]
mac:
  description: The gateway's MAC address, as it reports it.
  returned: success
  type: str
  sample: 00:90:E8:00:00:01
msg:
  description: On failure, the gateway's address, its status name and the cause.
  returned: failure
  type: str
  sample: "127.0.0.11: Timout expired: no answer within 1 s"
result_text:
  description: On failure, the status name of the failed exchange.
  returned: failure
  type: str
  sample: Timout expired
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec)


def main():
    module = AnsibleModule(argument_spec=gateway_argument_spec(), supports_check_mode=True)
    doc = Kelmotctl(module).state()
    module.exit_json(changed=False, gathered=doc.get('state') or {}, mac=doc.get('mac'))


if __name__ == '__main__':
    main()
