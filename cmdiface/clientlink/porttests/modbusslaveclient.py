# Modbus TCP client for the slave's loopback test: reads the state image and
# the exchanged points, writes coils and holding registers, and prints one
# "key=value" line per check for the test to compare.
import struct
import sys
import time

from pymodbus.client import ModbusTcpClient


# The float pair in the register map's DCBA order: the first register
# carries the high half of the IEEE bits.
def dcba(r0, r1):
    return struct.unpack('>f', struct.pack('>HH', r0, r1))[0]


def to_dcba(value):
    return list(struct.unpack('>HH', struct.pack('>f', value)))


port = int(sys.argv[1])
c = ModbusTcpClient('127.0.0.1', port=port)
# The server's thread opens its listening socket shortly after the start.
for _ in range(30):
    if c.connect():
        break
    time.sleep(0.1)
else:
    print('connect=failed')
    sys.exit(1)
# The state thread refreshes the image every 100 ms: wait (up to 10 s) for
# a refresh that holds the joints and the points the test has just written.
deadline = time.monotonic() + 10.0
while True:
    img = c.read_input_registers(310, 102, slave=1).registers
    refreshed = (img[30] or img[31]) and any(c.read_input_registers(130, 4, slave=1).registers) \
        and any(c.read_discrete_inputs(100, 8, slave=1).bits[:8])
    if refreshed or time.monotonic() >= deadline:
        break
    time.sleep(0.05)
print('jpos=' + ','.join('%.3f' % dcba(img[30 + 2 * j], img[31 + 2 * j]) for j in range(6)))
print('jspeed=' + ','.join('%.3f' % dcba(img[42 + 2 * j], img[43 + 2 * j]) for j in range(6)))
print('unnamed=%d' % (img[323 - 310] + sum(c.read_input_registers(412, 18, slave=1).registers)))
print('ir474=%s' % c.read_input_registers(474, 1, slave=1).isError())
print('hr196=%s' % c.read_holding_registers(196, 1, slave=1).isError())
ao = c.read_input_registers(130, 4, slave=1).registers
print('ao=%d,%d,%.3f' % (ao[0], struct.unpack('>h', struct.pack('>H', ao[1]))[0], dcba(ao[2], ao[3])))
# The pairs as they arrive, for the documented order itself.
print('ao33raw=%04x,%04x' % tuple(c.read_input_registers(134, 2, slave=1).registers))
print('j1raw=%04x,%04x' % (img[30], img[31]))
print('do=' + ''.join('1' if b else '0' for b in c.read_discrete_inputs(100, 8, slave=1).bits[:8]))
c.write_coils(100, [True, False, True, True, False, False, False, True], slave=1)
c.write_registers(132, to_dcba(1.5), slave=1)
c.write_registers(134, [0x47F1, 0x2000], slave=1)  # 123456.0
c.write_register(116, 0xFFFE, slave=1)
print('written=1')
c.close()
