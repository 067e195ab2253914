-- The demo's first script: it runs when the engine starts.
print("デモ: system_start")
