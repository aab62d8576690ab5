#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSDB_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSDB_H

// Modbus settings in the controller database: table modbus_tcp_config
// (row 0 the slave, rows 1-8 the masters) and modbus_tcp_master_address.

#define MODBUS_CONTROLLER_DB "/usr/local/etc/controller/kx_controller_data.db"
#define MODBUS_ROBOT_CONFIG "/usr/local/etc/robot/robot.config"

// Creates or loads modbus_tcp_config into the slave record. 0 or -1.
int jcmModbusTCPParamInit(void);
// Creates or loads modbus_tcp_master_address. 0 or -1.
int jcmModbusMasterAddressInit(void);
// Saves the slave record's ip, port and unit id into row 0. 0 or -1.
int jcmModbusSlaveSaveParam(void);

#endif
