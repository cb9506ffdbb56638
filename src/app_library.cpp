// The application library is assembled from the subsystem object libraries; this unit only
// gives the archive a source of its own.
