# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kelmot authors
# MIT License (see LICENSE in the Kelmot repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
name: kelmot
short_description: DA7110 gateways found by the gateway search
description:
  - Runs C(kelmotctl search --json) on the controller and makes one host of each gateway
    that answers.
  - Groups the hosts by hardware type (C(type_DA7110)) and by the interface the answer came
    in on (C(interface_eth0)); every host lands in C(kelmot_gateways) as well.
  - Host variables are C(address), C(mac), C(type), C(interface) and C(outside_network);
    C(ansible_host) is the address and C(ansible_connection) is C(local), since gateways
    are not SSH hosts and the modules run kelmotctl on the controller.
  - The configuration file's name must end in C(.kelmot.yml) or C(.kelmot.yaml).
version_added: 1.1.0
author:
  - The Kelmot authors
extends_documentation_fragment:
  - constructed
options:
  plugin:
    description: The name of this plugin, so Ansible knows the file is its own.
    type: str
    required: true
    choices: [kelmot.gateway.kelmot]
  search_addresses:
    description:
      - Where the search request goes, addresses and blocks (C(10.0.0.255), C(192.168.7.0/24)).
      - By default every interface's broadcast address.
    type: list
    elements: str
  search_port:
    description: The UDP port the search request goes to (kelmotctl's default, 4800, when not given).
    type: int
  search_seconds:
    description: Seconds to wait for answers.
    type: int
    default: 5
  host_name:
    description:
      - C(address) names each host by its dotted address, C(mac) by its MAC address.
      - Host patterns split at colons, so limit MAC-named hosts through a group or C(address).
    type: str
    choices: [address, mac]
    default: address
  include_refused:
    description: Also make hosts of answers kelmotctl lists as not accepted (another hardware type).
    type: bool
    default: false
  kelmotctl_path:
    description: Path of the kelmotctl program. Looked up on the controller's C(PATH) when not given.
    type: path
'''

EXAMPLES = r'''
# site.kelmot.yml
plugin: kelmot.gateway.kelmot
search_addresses:
  - 10.20.0.255
search_seconds: 3
keyed_groups:
  - key: outside_network
    prefix: outside
'''

import json
import subprocess

from ansible.errors import AnsibleParserError
from ansible.module_utils.common.process import get_bin_path
from ansible.module_utils.common.text.converters import to_native, to_text
from ansible.plugins.inventory import BaseInventoryPlugin, Constructable


class InventoryModule(BaseInventoryPlugin, Constructable):

    NAME = 'kelmot.gateway.kelmot'

    def verify_file(self, path):
        return super(InventoryModule, self).verify_file(path) and \
            path.endswith(('.kelmot.yml', '.kelmot.yaml'))

    def search(self):
        """The answers of one gateway search, as kelmotctl prints them."""
        program = self.get_option('kelmotctl_path')
        if not program:
            try:
                program = get_bin_path('kelmotctl')
            except ValueError as e:
                raise AnsibleParserError('kelmotctl not found: %s' % to_native(e))
        command = [program, 'search', '--json', '--seconds', str(self.get_option('search_seconds'))]
        if self.get_option('search_addresses'):
            command += ['--address', ','.join(self.get_option('search_addresses'))]
        if self.get_option('search_port') is not None:
            command += ['--port', str(self.get_option('search_port'))]
        try:
            run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        except OSError as e:
            raise AnsibleParserError('cannot run %s: %s' % (program, to_native(e)))
        if run.returncode != 0:
            raise AnsibleParserError('kelmotctl search failed (exit status %d): %s'
                                     % (run.returncode, to_native(run.stderr).strip()))
        try:
            doc = json.loads(to_text(run.stdout))
        except ValueError as e:
            raise AnsibleParserError('kelmotctl search printed no JSON document: %s' % to_native(e))
        if not isinstance(doc, dict) or doc.get('schema') != 'kelmot/1':
            raise AnsibleParserError('kelmotctl search printed schema %r, this plugin reads kelmot/1'
                                     % (doc.get('schema') if isinstance(doc, dict) else None))
        return doc.get('answers', [])

    def parse(self, inventory, loader, path, cache=True):
        super(InventoryModule, self).parse(inventory, loader, path, cache)
        self._read_config_data(path)
        strict = self.get_option('strict')
        self.inventory.add_group('kelmot_gateways')
        for answer in self.search():
            if not answer.get('accepted') and not self.get_option('include_refused'):
                continue
            name = answer['mac'] if self.get_option('host_name') == 'mac' else answer['address']
            host = self.inventory.add_host(name, group='kelmot_gateways')
            variables = {
                'address': answer['address'],
                'mac': answer['mac'],
                'type': answer.get('type'),
                'interface': answer.get('interface'),
                'outside_network': answer.get('outsideNetwork', False),
                'ansible_host': answer['address'],
                'ansible_connection': 'local',
            }
            for key, value in variables.items():
                self.inventory.set_variable(host, key, value)
            for prefix, value in (('type', answer.get('type')), ('interface', answer.get('interface'))):
                if value:
                    group = self.inventory.add_group(self._sanitize_group_name('%s_%s' % (prefix, value)))
                    self.inventory.add_child(group, host)
            self._set_composite_vars(self.get_option('compose'), variables, host, strict=strict)
            self._add_host_to_composed_groups(self.get_option('groups'), variables, host, strict=strict)
            self._add_host_to_keyed_groups(self.get_option('keyed_groups'), variables, host, strict=strict)
