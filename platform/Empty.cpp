// Keeps a platform part that has no sources yet a valid library.
