#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSDB_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSDB_H

// Modbus settings in the controller database: table modbus_tcp_config
// (row 0 the slave, rows 1-8 the masters) and modbus_tcp_master_address.

#include <stddef.h>
#include <stdint.h>

#define MODBUS_CONTROLLER_DB "/usr/local/etc/controller/kx_controller_data.db"
#define MODBUS_ROBOT_CONFIG "/usr/local/etc/robot/robot.config"

// Creates or loads modbus_tcp_config into the slave record. 0 or -1.
int jcmModbusTCPParamInit(void);
// Creates or loads modbus_tcp_master_address. 0 or -1.
int jcmModbusMasterAddressInit(void);
// Saves the slave record's ip, port and unit id into row 0. 0 or -1.
int jcmModbusSlaveSaveParam(void);

// Saves the 8 master rows in one transaction. 0 or -1.
int jcmModbusMasterSaveParam(void);
// Saves the row of master index. 0 or -1.
int jcmModbusMasterSaveRow(uint8_t index);
// Saves the 128 address rows of a master in one transaction. 0 or -1.
int jcmModbusMasterAddressSaveParam(uint8_t master);
// Saves address rows first to last of a master in one transaction. 0 or -1.
int jcmModbusMasterAddressSaveRows(uint8_t master, int first, int last);

// The controller's default interface address: eth0_IP of robot.config, else
// every interface.
void jcmModbusDefaultAddress(char *ip, size_t size);

#endif
