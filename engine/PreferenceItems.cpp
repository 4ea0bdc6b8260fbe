// PreferenceItems
