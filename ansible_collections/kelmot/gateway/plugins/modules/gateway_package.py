#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: gateway_package
short_description: Put a package into a DA7110 gateway's package slot
description:
  - Uploads a package file into one slot of the gateway with C(kelmotctl ensure), then reads
    the package status back to confirm the slot holds it.
  - Skipped (C(ok)) when the slot already holds the package. A slot holds it when its name is
    the file's base name, alone or followed by a blank, or equals I(name) when given.
  - Fails when the upload went through but the slot still names another package.
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - kelmot.gateway.kelmotctl
options:
  slot:
    description: The package slot (0 to 255).
    type: int
    required: true
  file:
    description: The package file on the controller.
    type: path
    required: true
  name:
    description:
      - The name the gateway reports for the package once installed, when it is not the
        file's base name.
    type: str
  active:
    description: Whether the slot must be active. Not managed when left out.
    type: bool
attributes:
  check_mode:
    support: full
    description: Reads the package status and reports whether the file would be uploaded.
  diff_mode:
    support: full
    description: Shows the slot as the gateway reported it and as read back.
'''

EXAMPLES = r'''
- name: Install the meter reader in slot 5
  kelmot.gateway.gateway_package:
    gateway: "{{ address }}"
    slot: 5
    file: "{{ playbook_dir }}/files/meter-reader-3.1.0.pkg"
    name: meter-reader 3.1.0
  delegate_to: localhost
'''

RETURN = r'''
before:
  description: The slot as the gateway reported it before the run.
  returned: always
  type: dict
  sample: {applications: [{pkgNum: 5, active: true, name: meter-reader 3.0.2}]}
after:
  description: The slot as read back after the upload (in check mode, as predicted).
  returned: always
  type: dict
  sample: {applications: [{pkgNum: 5, active: true, name: meter-reader 3.1.0}]}
differences:
  description: One entry per field that differed.
  returned: always
  type: list
  elements: dict
  sample: [{section: applications, field: pkg5.name, before: meter-reader 3.0.2, after: meter-reader 3.1.0}]
sections:
  description: The sections sent (in check mode, that would be sent).
  returned: always
  type: list
  elements: str
  sample: [applications]
unconfirmed:
  description:
    - The fields still differing after the upload (C(pkg5) for slot 5); the task then fails
      with C(still differs after the run).
  returned: failure
  type: list
  elements: str
  sample: [pkg5]
mac:
  description: The gateway's MAC address.
  returned: always
  type: str
  sample: 00:90:E8:00:00:01
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelmot.gateway.plugins.module_utils.kelmotctl import (
    Kelmotctl, gateway_argument_spec, pick)

FIELDS = (('slot', 'pkgNum'), ('file', 'file'), ('name', 'name'), ('active', 'active'))


def main():
    module = AnsibleModule(
        argument_spec=gateway_argument_spec(
            slot=dict(type='int', required=True),
            file=dict(type='path', required=True),
            name=dict(type='str'),
            active=dict(type='bool'),
        ),
        supports_check_mode=True,
    )
    # kelmotctl does not run in the playbook's folder.
    module.params['file'] = os.path.abspath(module.params['file'])
    result = Kelmotctl(module).ensure({'applications': [pick(module.params, FIELDS)]})
    module.exit_json(**result)


if __name__ == '__main__':
    main()
