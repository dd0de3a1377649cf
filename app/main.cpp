/*
 * Installs the fault handlers, then hands the whole run to runApplication.
 */
#include "app/FaultHandler.h"
#include "app/Startup.h"

int main(int argc, char** argv)
{
    installFaultHandlers();
    return runApplication(argc, argv);
}
