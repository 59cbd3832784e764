-- param @batch_id
-- param @file_name
--
-- Closes an open batch with the name of the file exported to the
-- instrument. Answer, one row: ERROR (0 closed, 1 no such batch, 2 closed
-- already, 3 no file name), MESSAGE.
DROP TABLE IF EXISTS temp.close_answer;
CREATE TEMP TABLE close_answer (ERROR INTEGER, MESSAGE TEXT);

INSERT INTO close_answer (ERROR, MESSAGE)
SELECT CASE
         WHEN b.batch_id IS NULL THEN 1
         WHEN b.Date_Completed IS NOT NULL OR b.fileName IS NOT NULL THEN 2
         WHEN nullif(trim(@file_name), '') IS NULL THEN 3
         ELSE 0
       END,
       CASE
         WHEN b.batch_id IS NULL THEN 'Batch ' || coalesce(@batch_id, 'null') || ' does not exist'
         WHEN b.Date_Completed IS NOT NULL OR b.fileName IS NOT NULL THEN
           'Batch ' || b.batch_name || ' was closed already (file ' || coalesce(b.fileName, '') || ')'
         WHEN nullif(trim(@file_name), '') IS NULL THEN 'A batch is closed with a file name'
         ELSE 'Batch ' || b.batch_name || ' closed'
       END
FROM (SELECT 1) one
LEFT JOIN labrack__instrument_batch_log b ON b.batch_id = @batch_id;

UPDATE labrack__instrument_batch_log
SET fileName = trim(@file_name),
    Date_Completed = now_text(),
    Date_Updated = now_text()
WHERE batch_id = @batch_id AND (SELECT ERROR FROM close_answer) = 0;

SELECT ERROR, MESSAGE FROM close_answer;
