// ZipShell
