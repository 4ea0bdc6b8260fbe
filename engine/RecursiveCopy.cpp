// RecursiveCopy
