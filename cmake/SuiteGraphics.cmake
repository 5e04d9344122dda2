# EGL, OpenGL ES 1.1 and X11 for the graphics test, from Debian's libegl-dev, libgles-dev
# and libx11-dev: this machine's own, or in a cross build the target's, from the root the
# toolchain file makes (cmake/toolchains/sysroot.cmake).
find_path(SUITE_EGL_INCLUDE EGL/egl.h)
find_path(SUITE_GLES_INCLUDE GLES/gl.h)
find_path(SUITE_X11_INCLUDE X11/Xlib.h)
find_library(SUITE_EGL_LIBRARY EGL)
find_library(SUITE_GLES_LIBRARY GLESv1_CM)
find_library(SUITE_X11_LIBRARY X11)

set(SUITE_HAVE_GRAPHICS ON)
foreach(part SUITE_EGL_INCLUDE SUITE_GLES_INCLUDE SUITE_X11_INCLUDE SUITE_EGL_LIBRARY SUITE_GLES_LIBRARY
        SUITE_X11_LIBRARY)
  if(NOT ${part})
    set(SUITE_HAVE_GRAPHICS OFF)
  endif()
endforeach()

if(SUITE_HAVE_GRAPHICS)
  add_library(suite_graphics INTERFACE)
  target_include_directories(suite_graphics SYSTEM INTERFACE ${SUITE_EGL_INCLUDE} ${SUITE_GLES_INCLUDE}
                             ${SUITE_X11_INCLUDE})
  target_link_libraries(suite_graphics INTERFACE ${SUITE_EGL_LIBRARY} ${SUITE_GLES_LIBRARY} ${SUITE_X11_LIBRARY})
  message(STATUS "Graphics: EGL ${SUITE_EGL_LIBRARY}, OpenGL ES 1.1 ${SUITE_GLES_LIBRARY}, X11 ${SUITE_X11_LIBRARY}")
else()
  message(STATUS "Graphics: EGL, OpenGL ES 1.1 or X11 not found for this target: Vistamark is not built, "
                 "only its drawing-free parts and their tests")
endif()
