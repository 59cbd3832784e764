-- param @labnumber
-- param @instrumentid = 'PC002'
-- param @filename = null
-- param @labcode = 'KORVID'
-- param @method = 'ISO4406'
-- param @sampleVolume = null
-- param @factorVolume = 1
-- param @pc2m = null
-- param @pc5m = null
-- param @pc15m = null
-- param @pc25m = null
-- param @pc50m = null
-- param @pc100m = null
-- param @pc200m = null
-- param @empnum = null
-- param @test = 'N'
--
-- Imports the particle counts of a sample (by work order) into its
-- outstanding particle count run and finishes that run. A count may be
-- empty (no value); one that is not a number refuses the import. With
-- @test = 'Y' the import is only checked: nothing is written and STATUS is
-- the run's current one. Answer, one row: STATUS, LAB_ID, RUN_NO.
DROP TABLE IF EXISTS temp.pc_in;
CREATE TEMP TABLE pc_in (name TEXT, value TEXT);
INSERT INTO pc_in (name, value) VALUES
 ('@sampleVolume', trim(@sampleVolume)), ('@factorVolume', trim(@factorVolume)),
 ('@pc2m', trim(@pc2m)), ('@pc5m', trim(@pc5m)), ('@pc15m', trim(@pc15m)),
 ('@pc25m', trim(@pc25m)), ('@pc50m', trim(@pc50m)), ('@pc100m', trim(@pc100m)),
 ('@pc200m', trim(@pc200m));

SELECT raise_error('Sample ' || coalesce(@labnumber, 'null') || ' does not exist')
WHERE NOT EXISTS (SELECT 1 FROM lab__samples
                  WHERE work_order_no = trim(@labnumber) AND lab_code = trim(@labcode));
SELECT raise_error(name || ' is not a number: ''' || value || '''')
FROM pc_in
WHERE value <> ''
  AND (value GLOB '*[^0-9.]*' OR value NOT GLOB '*[0-9]*' OR value GLOB '*.*.*')
LIMIT 1;

DROP TABLE IF EXISTS temp.pc_target;
CREATE TEMP TABLE pc_target AS
SELECT t.lab_id AS lab_id, max(t.run_no) AS run_no
FROM lab__lab_tracking t
JOIN lab__samples s ON s.lab_id = t.lab_id
WHERE s.work_order_no = trim(@labnumber) AND s.lab_code = trim(@labcode)
  AND t.test_group = 'PrtCount' AND t.status = 'READY'
GROUP BY t.lab_id;

SELECT raise_error('Sample ' || trim(@labnumber) || ' has no outstanding particle count test')
WHERE NOT EXISTS (SELECT 1 FROM pc_target);

INSERT OR REPLACE INTO lab__testgroup_prtcount
    (lab_id, run_no, instrument_id, file_name, method, sample_volume, factor_volume,
     pc2m, pc5m, pc15m, pc25m, pc50m, pc100m, pc200m, emp_num, date_completed)
SELECT g.lab_id, g.run_no, @instrumentid, @filename, @method,
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@sampleVolume'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@factorVolume'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc2m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc5m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc15m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc25m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc50m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc100m'),
       (SELECT CAST(nullif(value, '') AS REAL) FROM pc_in WHERE name = '@pc200m'),
       @empnum, now_text()
FROM pc_target g
WHERE upper(trim(coalesce(@test, 'N'))) <> 'Y';

UPDATE lab__lab_tracking
SET status = 'DONE', emp_num = coalesce(@empnum, emp_num), date_completed = now_text()
WHERE (lab_id, test_group, run_no) = (SELECT lab_id, 'PrtCount', run_no FROM pc_target)
  AND upper(trim(coalesce(@test, 'N'))) <> 'Y';

-- The run by its key (pc_target holds one row at most): a join with the
-- work table would let the planner filter the tests through all of them.
SELECT t.status  AS STATUS,
       t.lab_id  AS LAB_ID,
       t.run_no  AS RUN_NO
FROM lab__lab_tracking t
WHERE (t.lab_id, t.test_group, t.run_no) = (SELECT lab_id, 'PrtCount', run_no FROM pc_target);
