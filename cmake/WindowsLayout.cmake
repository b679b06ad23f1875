# Where the Windows build installs: the programs at the top of the install
# folder, and what each program reads at run time beside it, where it looks
# first (locale/ for dravik's catalogues). Set before any folder includes
# GNUInstallDirs; a value given on the command line wins.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs, at the top of the install folder")
set(CMAKE_INSTALL_LOCALEDIR locale CACHE PATH "Message catalogues, beside the programs")
