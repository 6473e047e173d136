# Where an installation puts the show's files, relative to its prefix (one
# build installs under /usr/local with `make install`, under /usr in the
# Debian package, or into a DESTDIR). The standard folders come from
# GNUInstallDirs (CMAKE_INSTALL_BINDIR, _DATADIR, _MANDIR, ...), so a
# distribution's own choices reach every rule; the show's private folders
# below them are named here once, for the install rules (packaging/), the
# launcher, the manual pages and capture, which finds the installed track
# from its own place.
include(GNUInstallDirs)
set(SHOW_PACKAGE line-field)
# The show itself, beside no other program: a folder of its own under lib
# (not CMAKE_INSTALL_LIBDIR, which is the multiarch folder of shared
# libraries on Debian).
set(SHOW_LIBDIR lib/${SHOW_PACKAGE})
set(SHOW_BINDIR ${CMAKE_INSTALL_BINDIR})
# Its music track: the show's current folder.
set(SHOW_DATADIR ${CMAKE_INSTALL_DATADIR}/${SHOW_PACKAGE})
set(SHOW_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SHOW_PACKAGE})
set(SHOW_MANDIR ${CMAKE_INSTALL_MANDIR})
foreach(dir SHOW_LIBDIR SHOW_BINDIR SHOW_DATADIR SHOW_DOCDIR SHOW_MANDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} (${${dir}}) must be relative to the prefix: the launcher and "
                        "capture find their files from their own place")
  endif()
endforeach()
# The track as capture, installed in SHOW_BINDIR, reaches it from there.
file(RELATIVE_PATH SHOW_TRACK_FROM_BINDIR /prefix/${SHOW_BINDIR} /prefix/${SHOW_DATADIR}/st_t1.ogg)
