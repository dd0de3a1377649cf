#pragma once

// OXEL_SFTP_PORT, when set to a port number, is the SSH port of every file
// server the program reaches over SFTP (the training, GenAI and main server
// transfers); without it each keeps its platform port. A platform that runs
// its SFTP elsewhere (the demo's stand-in sshd) needs it. Answers whether a
// port was applied.
bool applyFileServerPortFromEnvironment();
