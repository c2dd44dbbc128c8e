/*
** The built-in images: the boot loader (both programs) and the target page
** runtime (discforge).  They are opaque bytes copied into the disc image
** unread.  The build generates them (see tools/discforge/CMakeLists.txt):
** placeholders marked "TAVOKIT PLACEHOLDER" in their first bytes unless
** the cache options KIT_BOOT_LOADER_IMAGE and KIT_PAGE_RUNTIME_IMAGE name
** the real files.
*/
#ifndef DISCIMAGE_IMAGES_H
#define DISCIMAGE_IMAGES_H

extern "C" {
extern const unsigned char bootLoaderImage[];
extern const unsigned long bootLoaderImageSize;
extern const unsigned char runtimeImage[];
extern const unsigned long runtimeImageSize;
}

#endif
