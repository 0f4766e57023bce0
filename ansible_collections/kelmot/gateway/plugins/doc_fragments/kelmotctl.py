# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options every module passes to kelmotctl.
    DOCUMENTATION = r'''
options:
  gateway:
    description:
      - The gateway's dotted IPv4 address, as kelmotctl takes it.
      - With the inventory plugin this is the host variable C(address) (also C(ansible_host)).
    type: str
    required: true
  port:
    description:
      - The gateway's TCP configuration port. kelmotctl's default (6051) when not given.
    type: int
  timeout:
    description:
      - Seconds to wait for each step of an exchange with the gateway (kelmotctl C(--timeout)).
      - Keep it short for fleets, so a silent gateway fails its task soon.
    type: float
  deadline:
    description:
      - Seconds after which an exchange ends, however the gateway keeps it going
        (kelmotctl C(--deadline)).
    type: float
  kelmotctl_path:
    description:
      - Path of the kelmotctl program. Looked up on the controller's C(PATH) when not given.
    type: path
notes:
  - Gateways are not SSH hosts. The module runs on the controller and talks to the gateway
    through kelmotctl, so run it with a local connection (the inventory plugin sets
    C(ansible_connection=local)) or delegate it to C(localhost).
  - All modules belong to the action group C(kelmot.gateway.gateway), so C(module_defaults)
    can set I(gateway), I(port) and I(timeout) once for a play.
requirements:
  - kelmotctl (from the Kelmot package) on the controller
'''
