# EGL, OpenGL ES 1.1 and X11 for the graphics test, from Debian's libegl-dev, libgles-dev
# and libx11-dev. A cross build on a machine that has them only for itself links against
# stand-ins of the libraries (platform/graphics_link_stubs) with the host's headers, which
# are the same for every architecture: the program is built and packaged, while its
# drawing can only be tested where the real libraries are (SUITE_GRAPHICS_LINK_STUBS).
find_path(SUITE_EGL_INCLUDE EGL/egl.h)
find_path(SUITE_GLES_INCLUDE GLES/gl.h)
find_path(SUITE_X11_INCLUDE X11/Xlib.h)
find_library(SUITE_EGL_LIBRARY EGL)
find_library(SUITE_GLES_LIBRARY GLESv1_CM)
find_library(SUITE_X11_LIBRARY X11)

set(SUITE_HAVE_GRAPHICS ON)
set(SUITE_GRAPHICS_LINK_STUBS OFF)
foreach(part SUITE_EGL_INCLUDE SUITE_GLES_INCLUDE SUITE_X11_INCLUDE SUITE_EGL_LIBRARY SUITE_GLES_LIBRARY
        SUITE_X11_LIBRARY)
  if(NOT ${part})
    set(SUITE_HAVE_GRAPHICS OFF)
  endif()
endforeach()

set(suite_host_graphics_headers EGL GLES KHR X11)
if(NOT SUITE_HAVE_GRAPHICS AND CMAKE_CROSSCOMPILING)
  set(SUITE_GRAPHICS_LINK_STUBS ON)
  foreach(dir IN LISTS suite_host_graphics_headers)
    if(NOT IS_DIRECTORY /usr/include/${dir})
      set(SUITE_GRAPHICS_LINK_STUBS OFF)
    endif()
  endforeach()
endif()

if(SUITE_HAVE_GRAPHICS)
  add_library(suite_graphics INTERFACE)
  target_include_directories(suite_graphics SYSTEM INTERFACE ${SUITE_EGL_INCLUDE} ${SUITE_GLES_INCLUDE}
                             ${SUITE_X11_INCLUDE})
  target_link_libraries(suite_graphics INTERFACE ${SUITE_EGL_LIBRARY} ${SUITE_GLES_LIBRARY} ${SUITE_X11_LIBRARY})
  message(STATUS "Graphics: EGL ${SUITE_EGL_LIBRARY}, OpenGL ES 1.1 ${SUITE_GLES_LIBRARY}, X11 ${SUITE_X11_LIBRARY}")
elseif(SUITE_GRAPHICS_LINK_STUBS)
  # Only these headers, copied: the host's include folder itself would hide the target's
  # C library headers.
  set(headers ${CMAKE_BINARY_DIR}/graphics-headers)
  foreach(dir IN LISTS suite_host_graphics_headers)
    file(COPY /usr/include/${dir} DESTINATION ${headers})
  endforeach()
  add_library(suite_graphics INTERFACE)
  target_include_directories(suite_graphics SYSTEM INTERFACE ${headers})
  target_link_libraries(suite_graphics INTERFACE suite_EGL_link_stub suite_GLES_link_stub suite_X11_link_stub)
  set(SUITE_HAVE_GRAPHICS ON)
  message(STATUS "Graphics: no EGL, OpenGL ES 1.1 or X11 libraries for this target: Vistamark links against "
                 "stand-ins of them; its drawing is not tested here")
else()
  message(STATUS "Graphics: EGL, OpenGL ES 1.1 or X11 not found for this target: Vistamark is not built, "
                 "only its drawing-free parts and their tests")
endif()
