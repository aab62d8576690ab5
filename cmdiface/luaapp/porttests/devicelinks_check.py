# Calls the controller's XML-RPC methods of the device-link built-ins on
# 127.0.0.1:20003 with Python's own client and prints each answer.

import socket
import xmlrpc.client

socket.setdefaulttimeout(20)
server = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
print("udp", server.ExtDevGetUDPComParam())
print("read", server.ModbusRegRead(3, 40, 2, 3))
print("read13", server.ModbusRegRead(3, 40, 13, 3))
print("done")
