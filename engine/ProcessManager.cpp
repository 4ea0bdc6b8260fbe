// ProcessManager
