#ifndef PERIDRV_JDEVFUNCSAFETYSERVICE_H
#define PERIDRV_JDEVFUNCSAFETYSERVICE_H

// Request-and-answer services of the functional-safety board: firmware
// upgrade, log read-out into /tmp and the firmware version. One service (or
// the version query) at a time; a service asked meanwhile answers -1.

int jdevSafetyBoardFirmUpgrade(const char *fileName);
int jdevSafetyFlashClean(void);
int jdevSendSafetyUpgradeFile(const char *path);
int jdevSendSafetyUpgradeFileFinish(void);
int jdevGetSafetyBoardLog(void);
int jdevGetSafetyFirmVersionInternal(void);
int jdevGetSafetyFirmVersion(char *version);

#endif
