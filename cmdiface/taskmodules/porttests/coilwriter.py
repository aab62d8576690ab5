# Modbus TCP master for the function-input loopback test: writes each step's
# coils ("address=level,...") in turn, prints "step <n>" once a step is
# written and stays connected a while so the controller samples it.
import sys
import time

from pymodbus.client import ModbusTcpClient

port = int(sys.argv[1])
c = ModbusTcpClient('127.0.0.1', port=port)
for _ in range(30):
    if c.connect():
        break
    time.sleep(0.1)
else:
    print('connect=failed', flush=True)
    sys.exit(1)
for n, step in enumerate(sys.argv[2:]):
    for item in step.split(','):
        address, level = item.split('=')
        c.write_coil(int(address), level == '1', slave=1)
    print('step %d' % n, flush=True)
    time.sleep(0.5)
c.close()
