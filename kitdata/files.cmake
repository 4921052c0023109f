# The set-up program's data files and the diskette each one belongs on.
# Diskette 1 also carries the loose files the installer copies by name
# (escdfix.exe, readme.txt, logo.bmp, config.txt, pkunzip.exe) and the
# archives its list names; diskettes 2 and 3 carry their lists' archives.
set(KIT_SETUP_DATA_DIR ${CMAKE_CURRENT_LIST_DIR})
# DISK1 itself goes on diskette 1 with its [SIZE] worked out (kit_size.cmake).
set(KIT_DISK1_DATA INSTALL.DAT TONEKIT.cfg cdrom.cfg)
set(KIT_DISK2_DATA DISK2)
set(KIT_DISK3_DATA DISK3)
# Archives named by the lists: archive, diskette, unpacked into, contents.
#   setup.zip   1  home          AUDPREP1.EXE, CARDTUNE.EXE (a copy of it)
#   demo.zip    1  home          demo8.wav, demo16.wav
#   dosdrv.zip  2  home          dskinit.sys and the drive drivers cdrom.cfg names
#   windrv.zip  3  home\windrv   wvx16.drv, vwvx16.386, midimap.tkb
#   winapp.zip  3  home\winapp   tkmixer.exe, tkmixer.hlp, custapp0.ini
