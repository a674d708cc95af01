// The precompiled headers of the targets of one kind are made with this
// empty source (see PrecompiledHeaders.cmake).
