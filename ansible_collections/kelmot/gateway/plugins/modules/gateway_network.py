#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_network
short_description: Set a DA7110 gateway interface's addressing
description:
  - Brings one interface's addressing to the given values with C(kelmotctl ensure). The
    gateway is read first and the record is sent only when a field differs, then read back.
  - A field left out keeps what the gateway has.
  - Changing eth0's address moves the gateway, so later tasks must address it at the new one.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
options:
  interface:
    description:
      - The interface to set. Only C(eth0), the LAN interface the Kelmot window and its fleet
        commands manage, can be set.
    type: str
    choices: [eth0]
    default: eth0
  config_type:
    description:
      - C(static) for the addresses given here, C(dhcp) to take them from a DHCP server.
    type: str
    choices: [static, dhcp]
  network_ip:
    description: The interface's address (static addressing).
    type: str
  network_mask:
    description: The network mask (static addressing).
    type: str
  network_gateway:
    description: The default router's address (static addressing).
    type: str
attributes:
  check_mode:
    support: full
    description: Reads the gateway and reports what would be sent, sending nothing.
  diff_mode:
    support: full
    description: Shows the managed section as the gateway reported it and as read back.
'''

EXAMPLES = r'''
- name: Give eth0 a static address
  kelmot.gateway.gateway_network:
    gateway: "{{ address }}"
    interface: eth0
    config_type: static
    network_ip: 10.0.0.5
    network_mask: 255.255.255.0
    network_gateway: 10.0.0.1
  delegate_to: localhost
'''

RETURN = r'''
before:
  description: The managed section as the gateway reported it before the run.
  returned: always
  type: dict
  sample: {network: {eth0: {configType: DHCP, networkIP: 0.0.0.0, networkMask: 0.0.0.0, networkGateway: 0.0.0.0}}}
after:
  description: The managed section as read back after the run (in check mode, as predicted).
  returned: always
  type: dict
  sample: {network: {eth0: {configType: STATIC, networkIP: 10.0.0.5, networkMask: 255.255.255.0, networkGateway: 10.0.0.1}}}
differences:
  description: One entry per field that differed, as C(kelmotctl ensure) lists them.
  returned: always
  type: list
  elements: dict
  sample: [{section: network, field: eth0.configType, before: DHCP, after: STATIC}]
sections:
  description: The sections sent (in check mode, that would be sent), in the order sent.
  returned: always
  type: list
  elements: str
  sample: [network]
mac:
  description: The gateway's MAC address.
  returned: always
  type: str
  sample: 00:90:E8:00:00:01
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec, pick)

FIELDS = (('config_type', 'configType'), ('network_ip', 'networkIP'),
          ('network_mask', 'networkMask'), ('network_gateway', 'networkGateway'))


def main():
    module = AnsibleModule(
        argument_spec=gateway_argument_spec(
            interface=dict(type='str', choices=['eth0'], default='eth0'),
            config_type=dict(type='str', choices=['static', 'dhcp']),
            network_ip=dict(type='str'),
            network_mask=dict(type='str'),
            network_gateway=dict(type='str'),
        ),
        required_one_of=[('config_type', 'network_ip', 'network_mask', 'network_gateway')],
        supports_check_mode=True,
    )
    record = pick(module.params, FIELDS)
    if 'configType' in record:
        record['configType'] = record['configType'].upper()
    result = Kelmotctl(module).ensure({'network': {module.params['interface']: record}})
    module.exit_json(**result)


if __name__ == '__main__':
    main()
