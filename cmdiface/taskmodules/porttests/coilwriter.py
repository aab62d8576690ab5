# Modbus TCP master for the function-input loopback test: writes each step's
# coils ("address=level,...") in turn, prints "step <n>" once a step is
# written and stays connected, holding that step, until the test has sampled
# it (the file "taken<n>" appears in the folder given after the port).
import os
import sys
import time

from pymodbus.client import ModbusTcpClient

port = int(sys.argv[1])
folder = sys.argv[2]
c = ModbusTcpClient('127.0.0.1', port=port)
for _ in range(30):
    if c.connect():
        break
    time.sleep(0.1)
else:
    print('connect=failed', flush=True)
    sys.exit(1)
for n, step in enumerate(sys.argv[3:]):
    for item in step.split(','):
        address, level = item.split('=')
        c.write_coil(int(address), level == '1', slave=1)
    print('step %d' % n, flush=True)
    deadline = time.monotonic() + 30.0
    # A test that has ended takes its folder with it.
    while os.path.isdir(folder) and not os.path.exists(os.path.join(folder, 'taken%d' % n)) \
            and time.monotonic() < deadline:
        time.sleep(0.01)
c.close()
